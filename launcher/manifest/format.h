#pragma once
// Writing manifests: the one form every manifest and journal line here is written in, compact,
// all keys present and in order, which the compact scan reads without the parser.
#include <cstddef>
#include <cstdint>
#include <functional>
#include <string>
#include <string_view>

#include "launcher/base/result.h"
#include "launcher/manifest/entry.h"

namespace vm {

// Writes a manifest of `count` entries, `entry(i)` each, handed to `out` in pieces of about a
// megabyte, so a manifest of many entries is never held whole; an error from `out` ends the
// writing.
Result<void> writeManifest(std::string_view version, std::string_view pathOffset, size_t count,
                           const std::function<ManifestEntry(size_t)>& entry,
                           const std::function<Result<void>(std::string_view)>& out);

// One entry as the manifest's list and the journal's lines hold it.
void appendEntry(std::string& out, const ManifestEntry& entry);
// The journal's first line without its line end: the CRC-32 and the size of the manifest.
void appendJournalHead(std::string& out, uint32_t manifestCrc, int64_t manifestSize);

}  // namespace vm
