#include "tools/publish/content_tree.h"

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <memory>
#include <vector>

#include "launcher/base/crc32.h"
#include "launcher/base/json.h"
#include "tools/publish/entry_names.h"

namespace vm::publish {

namespace {

namespace fs = std::filesystem;

struct FileCloser {
  void operator()(std::FILE* f) const { std::fclose(f); }
};
using File = std::unique_ptr<std::FILE, FileCloser>;

// True when `inner` is `outer` or lies below it (both absolute and normalised).
bool within(const fs::path& inner, const fs::path& outer) {
  auto o = outer.begin(), i = inner.begin();
  for (; o != outer.end(); ++o, ++i) {
    if (o->empty()) continue;  // a trailing separator
    if (i == inner.end() || *i != *o) return false;
  }
  return true;
}

fs::path absoluteNormal(const std::string& p) {
  std::error_code ec;
  fs::path a = fs::weakly_canonical(fs::absolute(p), ec);
  return (ec ? fs::absolute(p) : a).lexically_normal();
}

// The game folder's regular files by name, sorted, or the first reason to refuse the tree.
Result<std::vector<std::string>> listGameFiles(const fs::path& root) {
  std::vector<std::string> names;
  std::error_code ec;
  fs::recursive_directory_iterator it(root, fs::directory_options::none, ec), end;
  if (ec) return makeError("cannot read the game folder " + root.string() + ": " + ec.message());
  for (; it != end; it.increment(ec)) {
    if (ec) return makeError("cannot read the game folder: " + ec.message());
    const auto status = it->symlink_status(ec);
    if (ec) return makeError(it->path().string() + ": " + ec.message());
    const std::string name = it->path().lexically_relative(root).generic_string();
    if (fs::is_symlink(status))
      return makeError("\"" + name +
                       "\" is a symbolic link; copy the file itself into the game folder");
    if (fs::is_directory(status)) continue;
    if (!fs::is_regular_file(status)) return makeError("\"" + name + "\" is not a regular file");
    if (auto ok = checkEntryName(name); !ok) return ok.error();
    names.push_back(name);
  }
  std::sort(names.begin(), names.end());
  return names;
}

// Copies one file and answers its CRC-32 and size, both of the bytes actually copied.
Result<GameAsset> copyWithCrc(const fs::path& from, const fs::path& to, const std::string& name) {
  File in(std::fopen(from.c_str(), "rb"));
  if (!in) return makeError(from.string() + ": " + std::strerror(errno));
  std::error_code ec;
  fs::create_directories(to.parent_path(), ec);
  if (ec) return makeError(to.parent_path().string() + ": " + ec.message());
  File out(std::fopen(to.c_str(), "wb"));
  if (!out) return makeError(to.string() + ": " + std::strerror(errno));

  GameAsset asset;
  asset.Name = name;
  std::vector<char> buf(1 << 20);
  uint32_t crc = 0;
  for (;;) {
    const size_t n = std::fread(buf.data(), 1, buf.size(), in.get());
    if (n > 0) {
      crc = crc32Update(crc, buf.data(), n);
      if (std::fwrite(buf.data(), 1, n, out.get()) != n)
        return makeError(to.string() + ": " + std::strerror(errno));
      asset.SizeInBytes += static_cast<int64_t>(n);
    }
    if (n < buf.size()) {
      if (std::ferror(in.get())) return makeError(from.string() + ": read error");
      break;
    }
  }
  if (std::fclose(out.release()) != 0) return makeError(to.string() + ": " + std::strerror(errno));
  fs::permissions(to, fs::status(from).permissions(), ec);
  asset.CRC = crc;
  return asset;
}

}  // namespace

Result<GameManifest> buildContentTree(const TreeOptions& o) {
  if (o.version.empty()) return makeError("--version is empty");
  if (o.version == "--")
    return makeError("--version \"--\" is what the launcher writes for an unfinished update");
  if (auto ok = checkPathOffset(o.pathOffset); !ok) return ok.error();
  if (o.outRoot.empty()) return makeError("--out is empty");

  const fs::path game = absoluteNormal(o.gameFolder);
  const fs::path root = absoluteNormal(o.outRoot);
  const fs::path files = (root / o.pathOffset).lexically_normal();
  std::error_code ec;
  if (!fs::is_directory(game, ec))
    return makeError("the game folder " + game.string() + " is not a folder");
  if (within(root, game) || within(files, game) || within(game, files))
    return makeError("the game folder and the content tree overlap; choose an --out outside " +
                     game.string());
  if (fs::exists(files, ec) && !fs::is_empty(files, ec))
    return makeError(files.string() +
                     " already holds files; give each version a new --path-offset");

  auto names = listGameFiles(game);
  if (!names) return names.error();

  GameManifest manifest;
  manifest.Version = o.version;
  manifest.PathOffset = o.pathOffset;
  for (const auto& name : *names) {
    auto asset = copyWithCrc(game / name, files / name, name);
    if (!asset) {
      // The version's folder was empty before: leave no half tree that blocks a second try.
      fs::remove_all(files, ec);
      return asset.error();
    }
    manifest.Paks.push_back(std::move(*asset));
  }

  // The manifest comes last, so a tree is complete once its manifest exists.
  const std::string text = json::write(manifest);
  const fs::path target = root / "manifest.json";
  const fs::path temp = root / ".manifest.json.tmp";
  {
    std::ofstream out(temp, std::ios::binary | std::ios::trunc);
    out.write(text.data(), static_cast<std::streamsize>(text.size()));
    out.close();
    if (!out) return makeError("cannot write " + temp.string());
  }
  fs::rename(temp, target, ec);
  if (ec) return makeError("cannot write " + target.string() + ": " + ec.message());
  return manifest;
}

}  // namespace vm::publish
