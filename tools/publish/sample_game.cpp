/*
 * Builds a sample game folder: a shell script named Game.exe and numbered data files filled from a
 * small generator. makeSampleGame checks its options and the target folder before it creates
 * anything, then makes the folders, writes the script and writes the data files in order. Each
 * file's index seeds its own generator, so contents differ between files yet repeat from run to
 * run. The first failure ends the work and leaves what was already written in place.
 */
#include "tools/publish/sample_game.h"

#include <cstdio>
#include <cstring>
#include <filesystem>
#include <vector>

#include "launcher/base/file.h"
#include "launcher/base/path.h"

namespace vm::publish {

namespace {

namespace fs = std::filesystem;

// xorshift64*: cheap, deterministic bytes that do not compress to nothing on the way.
struct Bytes {
  // Must not be 0: the shifts and xors would keep it 0 and every output would be 0.
  uint64_t state;
  uint64_t next() {
    state ^= state >> 12;
    state ^= state << 25;
    state ^= state >> 27;
    return state * 2685821657736338717ULL;
  }
};

Result<void> writeDataFile(const std::string& path, int64_t size, uint64_t seed) {
  auto f = file::openWrite(path, file::Create::Exclusive);
  if (!f) return f.error();
  // The + 1 gives file 0 the state 1 instead of the stuck state 0.
  Bytes gen{seed * 0x9E3779B97F4A7C15ULL + 1};
  std::vector<unsigned char> buf(1 << 20);
  int64_t left = size;
  while (left > 0) {
    // A size of 1048581 goes out as 1048576 bytes and then 5; a size of 0 skips the loop and
    // leaves an empty file.
    const size_t n = static_cast<size_t>(std::min<int64_t>(left, static_cast<int64_t>(buf.size())));
    for (size_t i = 0; i < n; i += 8) {
      const uint64_t v = gen.next();
      // The last copy is cut to what remains: for n = 13 it takes 8 bytes, then 5.
      std::memcpy(buf.data() + i, &v, std::min<size_t>(8, n - i));
    }
    if (auto w = f->writeAll(buf.data(), n); !w) return makeError(path + ": " + w.error().message);
    left -= static_cast<int64_t>(n);
  }
  if (auto c = f->close(); !c) return makeError(path + ": " + c.error().message);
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
  std::error_code ec;
  const fs::path root = path::fromUtf8(o.outFolder);
  // The error_code forms do not throw. A folder that cannot be listed makes is_empty answer false,
  // so it is refused like a full one.
  if (fs::exists(root, ec) && !fs::is_empty(root, ec))
    return makeError(o.outFolder + " already holds files; give an empty or new folder");

  const std::string bin = path::join(o.outFolder, "Game/Binaries/Win64");
  const std::string paks = path::join(o.outFolder, "Game/Content/Paks");
  for (const auto& folder : {bin, paks})
    if (auto made = file::makeFolders(folder); !made) return made.error();

  const std::string exe = path::join(bin, "Game.exe");
  {
    auto out = file::openWrite(exe, file::Create::Exclusive);
    if (!out) return out.error();
    if (auto w = out->writeAll(sampleGameScript(o.seconds)); !w) return w.error();
    // The script is started through its "#!" line, which needs the execute bit.
    if (auto m = out->setPermissions(0755); !m) return m.error();
    if (auto c = out->close(); !c)
      return makeError("cannot write " + exe + ": " + c.error().message);
  }

  for (int64_t i = 0; i < o.files; ++i) {
    char name[48];
    // Four digits are a minimum: index 7 gives pakchunk0007.pak and 10000 gives pakchunk10000.pak.
    // Even the largest index fits the buffer.
    std::snprintf(name, sizeof name, "pakchunk%04lld.pak", static_cast<long long>(i));
    if (auto ok = writeDataFile(path::join(paks, name), o.sizeBytes, static_cast<uint64_t>(i)); !ok)
      return ok;
  }
  return {};
}

}  // namespace vm::publish
