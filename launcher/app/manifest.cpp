#include "launcher/app/manifest.h"

#include <algorithm>

#include "launcher/base/crc32.h"
#include "launcher/base/file.h"

namespace vm {

bool isSafeEntryName(std::string_view name) {
  if (name.empty()) return false;
  for (unsigned char c : name)
    if (c < 0x20 || c == 0x7f) return false;
  if (name.front() == '/' || name.front() == '\\') return false;  // root or UNC path
  bool firstPart = true;
  size_t start = 0;
  for (;;) {
    const size_t end = name.find_first_of("/\\", start);
    const std::string_view part =
        name.substr(start, end == std::string_view::npos ? std::string_view::npos : end - start);
    if (part.empty() || part == "." || part == "..") return false;
    if (firstPart && part.find(':') != std::string_view::npos) return false;  // "C:", "C:x"
    firstPart = false;
    if (end == std::string_view::npos) return true;
    start = end + 1;
  }
}

std::string entryRelativePath(std::string_view name) {
  std::string path(name);
  std::replace(path.begin(), path.end(), '\\', '/');
  return path;
}

std::string gameFilePath(const std::string& dataPath, std::string_view name) {
  return dataPath + "/game/" + entryRelativePath(name);
}

Result<GameManifest> readManifest(std::string_view text) {
  if (text.size() > kMaxManifestBytes) return makeError("manifest too large");
  GameManifest m;
  if (auto r = json::readInto(text, m, json::Mode::Strict); !r) return r.error();
  for (const auto& asset : m.Paks)
    if (!isSafeEntryName(asset.Name))
      return makeError("unsafe entry name " + json::write(asset.Name));
  return m;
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
