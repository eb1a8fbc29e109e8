#pragma once
// The form every manifest writer here produces (encodeManifest, the publish tool): compact, all
// keys present, spelled exactly and in field order, strings without escapes, whole numbers.
// Text in that form is read by one direct scan, with no parser state beside the entries; any
// other text is left to the full reader, which alone decides what is wrong with it. Every byte
// of text in the form follows from the values read, so the text read so far can be made again
// from them when a later byte leaves the form.
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "launcher/app/manifest_listing.h"

namespace vm {

struct CompactManifest {
  std::string Version = "--";
  std::string PathOffset;
  std::vector<ManifestEntry> Paks;
};

// Reads the compact form a unit at a time: the head up to the list's "[", then each entry with
// the "," or "]" after it, then the closing "}" with white space after it.
class CompactManifestReader {
 public:
  enum class State { Reading, Whole, Other };

  // Entries name views into the text read, or, with `keep`, copies the listing holds; those
  // copies are of valid UTF-8 only (text read a piece at a time was not checked as a whole).
  CompactManifestReader(CompactManifest& out, size_t entriesHint, ManifestListing* keep = nullptr);

  // Reads the whole units at the start of `text` and answers the bytes they took; the rest
  // starts an unfinished unit, to be given again with what follows it. With `last`, `text` is
  // all that is left and the state becomes Whole or Other.
  size_t read(std::string_view text, bool last);
  State state() const { return state_; }
  // The bytes taken so far, as they stood.
  void appendTaken(std::string& out) const;

 private:
  enum class At { Head, FirstEntry, Entry, Tail };
  bool kept(std::string_view& s) const;

  CompactManifest& out_;
  ManifestListing* keep_;
  At at_ = At::Head;
  State state_ = State::Reading;
};

// True when `text` is a whole manifest in the compact form (white space after it allowed);
// `out` then holds what the full reader would read from it, with names pointing into `text`.
// `entriesHint` reserves the list.
bool readCompactManifest(std::string_view text, CompactManifest& out, size_t entriesHint);

}  // namespace vm
