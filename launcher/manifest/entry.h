#pragma once
// One entry of a manifest, and the rules every entry read from outside must keep: the local
// manifest.json, its journal and the content servers' remote manifests share them.
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "launcher/base/result.h"

namespace vm {

// The name is a view: of the text it was read from, or of a copy a listing keeps.
struct ManifestEntry {
  std::string_view Name;
  uint32_t CRC = 0;
  int64_t SizeInBytes = 0;
  int64_t FastVerify = 0;  // modification time in seconds, local manifest only
};

// A manifest larger than this is refused unread, so a hostile server cannot exhaust memory.
inline constexpr size_t kMaxManifestBytes = size_t(256) << 20;
// An entry as tools write it takes about this much text or more; a list's room is reserved by
// it (memory that stays unused is address space only).
inline constexpr size_t kTypicalEntryBytes = 64;

// True when an entry name stays below the game folder: not empty, no NUL or other control
// character (they would also forge log lines), not absolute, no drive (a ":" in the first part),
// and no empty, "." or ".." part. Both "/" and "\" count as separators, since a manifest
// written for Windows is read here too.
bool isSafeEntryName(std::string_view name);
// The error readers give when an entry's name would leave the game folder.
Result<void> checkEntryNames(const std::vector<ManifestEntry>& entries);

// The entry's path below the game folder with "\" turned into "/" (the name must be safe).
std::string entryRelativePath(std::string_view name);

// Byte counts from a manifest are outside input: sums saturate instead of overflowing.
inline int64_t addSaturated(int64_t a, int64_t b) {
  int64_t out = 0;
  if (__builtin_add_overflow(a, b, &out)) return b > 0 ? INT64_MAX : INT64_MIN;
  return out;
}

}  // namespace vm
