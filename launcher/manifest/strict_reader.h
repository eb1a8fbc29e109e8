#pragma once
// Private to the manifest folder; read.h is the way in.
//
// Reads manifest text of any layout straight into its entries: the JSON is walked once, on
// demand, with no document tree, and as strictly as it is written: a syntax error, a wrongly
// typed value (a string for a number, a fraction, a CRC outside 0..4294967295) or an unsafe
// entry name makes it unreadable. Keys match without regard to case, a key spelled exactly
// winning over its variants; absent keys keep their start values.
#include <cstddef>
#include <cstdint>
#include <string_view>

#include "launcher/base/result.h"
#include "launcher/manifest/entry.h"
#include "launcher/manifest/listing.h"

namespace vm::strict {

// `text` is valid UTF-8 with the parser's room after it up to `capacity`. Names point into
// `text` or into copies `out` keeps.
Result<void> readManifest(std::string_view text, size_t capacity, ManifestListing& out);

// One entry on a line of its own, its name a copy `names` keeps.
bool readEntryLine(std::string_view line, ManifestEntry& out, ManifestListing& names);
// The journal's first line; one without the size names no manifest (a size of -1).
bool readJournalHead(std::string_view line, uint32_t& manifestCrc, int64_t& manifestSize);

}  // namespace vm::strict
