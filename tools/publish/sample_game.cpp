#include "tools/publish/sample_game.h"

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <vector>

namespace vm::publish {

namespace {

namespace fs = std::filesystem;

// xorshift64*: cheap, deterministic bytes that do not compress to nothing on the way.
struct Bytes {
  uint64_t state;
  uint64_t next() {
    state ^= state >> 12;
    state ^= state << 25;
    state ^= state >> 27;
    return state * 2685821657736338717ULL;
  }
};

Result<void> writeDataFile(const fs::path& path, int64_t size, uint64_t seed) {
  std::FILE* f = std::fopen(path.c_str(), "wb");
  if (!f) return makeError(path.string() + ": " + std::strerror(errno));
  Bytes gen{seed * 0x9E3779B97F4A7C15ULL + 1};
  std::vector<unsigned char> buf(1 << 20);
  int64_t left = size;
  bool ok = true;
  while (left > 0 && ok) {
    const size_t n = static_cast<size_t>(std::min<int64_t>(left, static_cast<int64_t>(buf.size())));
    for (size_t i = 0; i < n; i += 8) {
      const uint64_t v = gen.next();
      std::memcpy(buf.data() + i, &v, std::min<size_t>(8, n - i));
    }
    ok = std::fwrite(buf.data(), 1, n, f) == n;
    left -= static_cast<int64_t>(n);
  }
  ok = (std::fclose(f) == 0) && ok;
  if (!ok) return makeError(path.string() + ": " + std::strerror(errno));
  return {};
}

}  // namespace

std::string sampleGameScript(int seconds) {
  return "#!/bin/sh\n"
         "# The sample game: notes how the launcher started it, then plays for a while.\n"
         "here=$(dirname \"$0\")\n"
         "{ printf '%s\\n' \"$0\"; for a in \"$@\"; do printf '%s\\n' \"$a\"; done; } "
         "> \"$here/last-start.txt\"\n"
         "sleep " +
         std::to_string(seconds) + "\nexit 0\n";
}

Result<void> makeSampleGame(const SampleOptions& o) {
  if (o.outFolder.empty()) return makeError("--out is empty");
  if (o.files < 0) return makeError("--files must be 0 or more");
  if (o.sizeBytes < 0) return makeError("--size must be 0 or more");
  if (o.seconds < 0) return makeError("--seconds must be 0 or more");
  const fs::path root(o.outFolder);
  std::error_code ec;
  if (fs::exists(root, ec) && !fs::is_empty(root, ec))
    return makeError(root.string() + " already holds files; give an empty or new folder");

  const fs::path bin = root / "Game" / "Binaries" / "Win64";
  const fs::path paks = root / "Game" / "Content" / "Paks";
  fs::create_directories(bin, ec);
  if (!ec) fs::create_directories(paks, ec);
  if (ec) return makeError(root.string() + ": " + ec.message());

  const fs::path exe = bin / "Game.exe";
  {
    std::ofstream out(exe, std::ios::binary | std::ios::trunc);
    out << sampleGameScript(o.seconds);
    out.close();
    if (!out) return makeError("cannot write " + exe.string());
  }
  fs::permissions(exe, fs::perms(0755), ec);

  for (int64_t i = 0; i < o.files; ++i) {
    char name[48];
    std::snprintf(name, sizeof name, "pakchunk%04lld.pak", static_cast<long long>(i));
    if (auto ok = writeDataFile(paks / name, o.sizeBytes, static_cast<uint64_t>(i)); !ok) return ok;
  }
  return {};
}

}  // namespace vm::publish
