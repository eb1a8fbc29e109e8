#include "launcher/app/manifest.h"

#include <algorithm>

#include "launcher/base/crc32.h"
#include "launcher/base/file.h"
#include "launcher/base/path.h"

namespace vm {

bool isSafeEntryName(std::string_view name) {
  if (name.empty() || name.front() == '/' || name.front() == '\\') return false;  // root or UNC
  // One pass over the characters: every check is made as each part ends.
  size_t partStart = 0;
  bool firstPart = true;
  bool colon = false;
  for (size_t i = 0; i <= name.size(); ++i) {
    const unsigned char c = i < name.size() ? static_cast<unsigned char>(name[i]) : '/';
    if (c < 0x20 || c == 0x7f) return false;
    if (c == ':') colon = true;
    if (c != '/' && c != '\\') continue;
    const std::string_view part = name.substr(partStart, i - partStart);
    if (part.empty() || part == "." || part == "..") return false;
    if (firstPart && colon) return false;  // "C:", "C:x"
    firstPart = false;
    partStart = i + 1;
  }
  return true;
}

std::string entryRelativePath(std::string_view name) {
  std::string path(name);
  std::replace(path.begin(), path.end(), '\\', '/');
  return path;
}

std::string gameFilePath(const std::string& dataPath, std::string_view name) {
  return path::join(path::join(dataPath, "game"), name);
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
  // The record's layout written by hand around its entries, so the entries can go out in
  // pieces; each entry is encoded by its schema as a whole manifest would be.
  std::string piece;
  piece.reserve(kManifestPiece + 4096);
  piece += '{';
  json::appendString(piece, "version");
  piece += ':';
  json::append(piece, manifest.Version);
  piece += ',';
  json::appendString(piece, "pathOffset");
  piece += ':';
  json::append(piece, manifest.PathOffset);
  piece += ',';
  json::appendString(piece, "paks");
  piece += ":[";
  for (size_t i = 0; i < manifest.Paks.size(); ++i) {
    if (i) piece += ',';
    json::append(piece, manifest.Paks[i]);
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
