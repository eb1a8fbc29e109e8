#include "tools/publish/content_tree.h"

#include <algorithm>
#include <filesystem>
#include <vector>

#include "launcher/base/crc32.h"
#include "launcher/base/file.h"
#include "launcher/base/path.h"
#include "launcher/delta/block_index.h"
#include "launcher/manifest/format.h"
#include "tools/publish/entry_names.h"

namespace vm::publish {

namespace {

namespace fs = std::filesystem;

// True when `inner` is `outer` or lies below it (both absolute and normalised).
bool within(const fs::path& inner, const fs::path& outer) {
  auto o = outer.begin(), i = inner.begin();
  for (; o != outer.end(); ++o, ++i) {
    if (o->empty()) continue;  // a trailing separator
    if (i == inner.end() || *i != *o) return false;
  }
  return true;
}

fs::path absoluteNormal(const std::string& utf8) {
  const fs::path p = path::fromUtf8(utf8);
  std::error_code ec;
  fs::path a = fs::weakly_canonical(fs::absolute(p), ec);
  return (ec ? fs::absolute(p) : a).lexically_normal();
}

// The game folder's regular files by name, sorted, or the first reason to refuse the tree.
Result<std::vector<std::string>> listGameFiles(const fs::path& root) {
  std::vector<std::string> names;
  std::error_code ec;
  fs::recursive_directory_iterator it(root, fs::directory_options::none, ec), end;
  if (ec)
    return makeError("cannot read the game folder " + path::toUtf8(root) + ": " + ec.message());
  for (; it != end; it.increment(ec)) {
    if (ec) return makeError("cannot read the game folder: " + ec.message());
    // Names cross to the launcher with "/" between parts, whatever this system writes.
    const std::string name = path::genericUtf8(it->path().lexically_relative(root));
    auto status = file::linkStatus(path::toUtf8(it->path()));
    if (!status) return status.error();
    if (status->kind == file::Kind::Link)
      return makeError("\"" + name +
                       "\" is a symbolic link; copy the file itself into the game folder");
    if (status->kind == file::Kind::Folder) continue;
    if (status->kind != file::Kind::Regular)
      return makeError("\"" + name + "\" is not a regular file");
    if (auto ok = checkEntryName(name); !ok) return ok.error();
    names.push_back(name);
  }
  std::sort(names.begin(), names.end());
  return names;
}

// Copies one file and answers its CRC-32 and size, both of the bytes actually copied; the
// entry names `name`. A file above the threshold gets its block index at `indexTo`, summed from
// the same bytes.
Result<ManifestEntry> copyWithCrc(const std::string& from, const std::string& to,
                                  const std::string& indexTo, const std::string& name) {
  auto in = file::openRead(from);
  if (!in) return in.error();
  auto source = in->status();
  if (!source) return source.error();
  if (auto made = file::makeFolders(file::parentFolder(to)); !made) return made.error();
  // The version's folder was empty: anything at the path now is not ours to write through.
  auto out = file::openWrite(to, file::Create::Exclusive);
  if (!out) return out.error();

  ManifestEntry asset;
  asset.Name = name;
  std::vector<char> buf(1 << 20);
  uint32_t crc = 0;
  const bool indexed = source->size > delta::kIndexThreshold;
  delta::BlockIndexBuilder blocks;
  for (;;) {
    auto n = in->read(buf.data(), buf.size());
    if (!n) return makeError(from + ": " + n.error().message);
    if (*n == 0) break;
    crc = crc32Update(crc, buf.data(), *n);
    if (indexed) blocks.add(buf.data(), *n);
    if (auto w = out->writeAll(buf.data(), *n); !w) return makeError(to + ": " + w.error().message);
    asset.SizeInBytes += static_cast<int64_t>(*n);
  }
  // The game's executables stay executable where the system has modes.
  (void)out->setPermissions(source->permissions);
  if (auto c = out->close(); !c) return makeError(to + ": " + c.error().message);
  asset.CRC = crc;
  // The size the file grew to while being read is what the manifest says, and so the index.
  if (indexed && static_cast<uint64_t>(asset.SizeInBytes) > delta::kIndexThreshold) {
    if (auto made = file::makeFolders(file::parentFolder(indexTo)); !made) return made.error();
    auto index = file::openWrite(indexTo, file::Create::Exclusive);
    if (!index) return index.error();
    if (auto w = index->writeAll(delta::encodeBlockIndex(blocks.finish(crc))); !w)
      return makeError(indexTo + ": " + w.error().message);
    if (auto c = index->close(); !c) return makeError(indexTo + ": " + c.error().message);
  }
  return asset;
}

}  // namespace

Result<ManifestListing> buildContentTree(const TreeOptions& o) {
  if (o.version.empty()) return makeError("--version is empty");
  if (o.version == "--")
    return makeError("--version \"--\" is what the launcher writes for an unfinished update");
  if (auto ok = checkPathOffset(o.pathOffset); !ok) return ok.error();
  if (o.outRoot.empty()) return makeError("--out is empty");

  const fs::path game = absoluteNormal(o.gameFolder);
  const fs::path root = absoluteNormal(o.outRoot);
  const fs::path files = (root / path::fromUtf8(o.pathOffset)).lexically_normal();
  const fs::path indexes =
      (root / path::fromUtf8(o.pathOffset + std::string(delta::kIndexFolderSuffix)))
          .lexically_normal();
  const std::string gameText = path::toUtf8(game), rootText = path::toUtf8(root),
                    filesText = path::toUtf8(files), indexesText = path::toUtf8(indexes);
  auto gameStatus = file::status(gameText);
  if (!gameStatus || gameStatus->kind != file::Kind::Folder)
    return makeError("the game folder " + gameText + " is not a folder");
  if (within(root, game) || within(files, game) || within(game, files) || within(game, indexes))
    return makeError("the game folder and the content tree overlap; choose an --out outside " +
                     gameText);
  std::error_code ec;
  for (const auto& [folder, text] : {std::pair{files, filesText}, {indexes, indexesText}})
    if (file::exists(text) && !fs::is_empty(folder, ec))
      return makeError(text + " already holds files; give each version a new --path-offset");

  auto names = listGameFiles(game);
  if (!names) return names.error();

  ManifestListing manifest;
  manifest.Version = o.version;
  manifest.PathOffset = o.pathOffset;
  for (const auto& name : *names) {
    auto asset = copyWithCrc(path::join(gameText, name), path::join(filesText, name),
                             path::join(indexesText, name), name);
    if (!asset) {
      // The version's folders were empty before: leave no half tree that blocks a second try.
      (void)file::removeTree(filesText);
      (void)file::removeTree(indexesText);
      return asset.error();
    }
    manifest.add(*asset);
  }

  // The manifest comes last, so a tree is complete once its manifest exists.
  if (auto made = file::makeFolders(rootText); !made) return made.error();
  const std::string target = path::join(rootText, "manifest.json");
  const auto write = [&](file::File& f) {
    return writeManifest(
        manifest.Version, manifest.PathOffset, manifest.Paks.size(),
        [&](size_t i) { return manifest.Paks[i]; },
        [&](std::string_view piece) { return f.writeAll(piece); });
  };
  if (auto written = file::replaceAtomically(target, write); !written)
    return makeError("cannot write " + target + ": " + written.error().message);
  return manifest;
}

}  // namespace vm::publish
