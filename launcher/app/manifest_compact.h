#pragma once
// The form every manifest writer here produces (encodeManifest, the publish tool): compact, all
// keys present, spelled exactly and in field order, strings without escapes, whole numbers.
// Text in that form is read by one direct scan, with no parser state beside the entries; any
// other text is left to the full reader, which alone decides what is wrong with it.
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "launcher/app/manifest_listing.h"

namespace vm {

struct CompactManifest {
  std::string Version = "--";
  std::string PathOffset;
  std::vector<ManifestEntry> Paks;  // names point into the text read
};

// True when `text` is a whole manifest in the compact form (white space after it allowed);
// `out` then holds what the full reader would read from it. `entriesHint` reserves the list.
bool readCompactManifest(std::string_view text, CompactManifest& out, size_t entriesHint);

}  // namespace vm
