#pragma once
// The game manifest: the local manifest.json and the content servers' remote manifests share
// this format.
#include <cstdint>
#include <functional>
#include <string>
#include <string_view>
#include <vector>

#include "launcher/base/json.h"
#include "launcher/base/result.h"

namespace vm {

struct GameAsset {
  std::string Name;
  uint32_t CRC = 0;
  int64_t SizeInBytes = 0;
  int64_t FastVerify = 0;  // modification time in seconds, local manifest only
};

struct GameManifest {
  std::string Version = "--";
  std::string PathOffset;
  std::vector<GameAsset> Paks;
};

// A manifest larger than this is refused unread, so a hostile server cannot exhaust memory.
inline constexpr size_t kMaxManifestBytes = size_t(256) << 20;

// True when an entry name stays below the game folder: not empty, no NUL or other control
// character (they would also forge log lines), not absolute, no drive (a ":" in the first part),
// and no empty, "." or ".." part. Both "/" and "\" count as separators, since a manifest
// written for Windows is read here too.
bool isSafeEntryName(std::string_view name);

// The entry's path below the game folder with "\" turned into "/" (the name must be safe).
std::string entryRelativePath(std::string_view name);
// The data folder, "game" and the entry's name.
std::string gameFilePath(const std::string& dataPath, std::string_view name);

// Decodes a whole manifest strictly: a syntax error, a wrongly typed value (a string for a
// number, a fraction, a CRC outside 0..4294967295) or an unsafe entry name makes it unreadable.
Result<GameManifest> readManifest(std::string_view text);
// The same, reading the text in place (without a copy) when the string has room after it for
// the parser's look-ahead.
Result<GameManifest> readManifestText(const std::string& text);

// The manifest as written to manifest.json: compact, keys in field order, all keys present.
std::string encodeManifest(const GameManifest& manifest);
// The same text handed to `out` in pieces of about kManifestPiece bytes, so a manifest of many
// entries is never held whole; an error from `out` ends the writing.
inline constexpr size_t kManifestPiece = size_t(1) << 20;
Result<void> writeManifest(const GameManifest& manifest,
                           const std::function<Result<void>(std::string_view)>& out);

// Byte counts from a manifest are outside input: sums saturate instead of overflowing.
inline int64_t addSaturated(int64_t a, int64_t b) {
  int64_t out = 0;
  if (__builtin_add_overflow(a, b, &out)) return b > 0 ? INT64_MAX : INT64_MIN;
  return out;
}

// CRC-32 (IEEE) of a file's whole content; open and read errors are returned.
Result<uint32_t> calcCRC32(const std::string& path);

}  // namespace vm

template <>
struct vm::json::Schema<vm::GameAsset> {
  static constexpr auto fields = std::make_tuple(
      field("name", &GameAsset::Name), field("cRC", &GameAsset::CRC),
      field("sizeInBytes", &GameAsset::SizeInBytes), field("fastVerify", &GameAsset::FastVerify));
};

template <>
struct vm::json::Schema<vm::GameManifest> {
  static constexpr auto fields = std::make_tuple(field("version", &GameManifest::Version),
                                                 field("pathOffset", &GameManifest::PathOffset),
                                                 field("paks", &GameManifest::Paks));
};
