#include "launcher/app/manifest.h"
#include "launcher/app/manifest_listing.h"

#include <algorithm>

#include "launcher/app/data_folder.h"
#include "launcher/base/crc32.h"
#include "launcher/base/file.h"
#include "launcher/base/path.h"

namespace vm {

bool isSafeEntryName(std::string_view name) {
  if (name.empty() || name.front() == '/' || name.front() == '\\') return false;  // root or UNC
  // Control characters anywhere: one pass without branches, which the compiler vectorises.
  bool control = false;
  for (const char ch : name) {
    const auto c = static_cast<unsigned char>(ch);
    control |= (c < 0x20) | (c == 0x7f);
  }
  if (control) return false;
  // Then part by part: no empty, "." or ".." part, and no ':' in the first ("C:", "C:x").
  size_t start = 0;
  for (bool first = true;; first = false) {
    size_t end = start;
    while (end < name.size() && name[end] != '/' && name[end] != '\\') ++end;
    const std::string_view part = name.substr(start, end - start);
    if (part.empty() || part == "." || part == "..") return false;
    if (first && part.find(':') != std::string_view::npos) return false;
    if (end == name.size()) return true;
    start = end + 1;
  }
}

std::string entryRelativePath(std::string_view name) {
  std::string path(name);
  std::replace(path.begin(), path.end(), '\\', '/');
  return path;
}

std::string gameFilePath(const std::string& dataPath, std::string_view name) {
  return DataFolder(dataPath).gameFile(name);
}

std::string encodeManifest(const GameManifest& manifest) {
  std::string text;
  (void)writeManifest(manifest, [&](std::string_view piece) -> Result<void> {
    text.append(piece);
    return {};
  });
  return text;
}

Result<void> writeManifest(const GameManifest& manifest,
                           const std::function<Result<void>(std::string_view)>& out) {
  return writeManifest(
      manifest.Version, manifest.PathOffset, manifest.Paks.size(),
      [&](size_t i) { return viewOf(manifest.Paks[i]); }, out);
}

Result<void> writeManifest(std::string_view version, std::string_view pathOffset, size_t count,
                           const std::function<ManifestEntry(size_t)>& entry,
                           const std::function<Result<void>(std::string_view)>& out) {
  // The record's layout written by hand around its entries, so the entries can go out in
  // pieces; each entry is encoded by its schema as a whole manifest would be.
  std::string piece;
  piece.reserve(kManifestPiece + 4096);
  piece += '{';
  json::appendString(piece, "version");
  piece += ':';
  json::appendString(piece, version);
  piece += ',';
  json::appendString(piece, "pathOffset");
  piece += ':';
  json::appendString(piece, pathOffset);
  piece += ',';
  json::appendString(piece, "paks");
  piece += ":[";
  for (size_t i = 0; i < count; ++i) {
    if (i) piece += ',';
    json::append(piece, entry(i));
    if (piece.size() >= kManifestPiece) {
      if (auto r = out(piece); !r) return r;
      piece.clear();
    }
  }
  piece += "]}";
  return out(piece);
}

Result<uint32_t> calcCRC32(const std::string& path) {
  return crc32OfFile(path);
}

}  // namespace vm
