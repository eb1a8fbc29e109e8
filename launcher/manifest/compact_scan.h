#pragma once
// Private to the manifest folder; read.h is the way in.
//
// The form every manifest writer here produces (format.h): compact, all keys present, spelled
// exactly and in field order, strings without escapes, whole numbers. Text in that form is read
// by one direct scan, with no parser state beside the entries; any other text is left to the
// strict reader, which alone decides what is wrong with it. Every byte of text in the form
// follows from the values read, so the text read so far can be made again from them when a
// later byte leaves the form.
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

#include "launcher/manifest/entry.h"
#include "launcher/manifest/listing.h"

namespace vm::compact {

// Reads the compact form a unit at a time: the head up to the list's "[", then each entry with
// the "," or "]" after it, then the closing "}" with white space after it.
class Reader {
 public:
  enum class State { Reading, Whole, Other };

  // Entries go to `out`'s list, their names copies `out` keeps, of valid UTF-8 only (text read
  // a piece at a time is not checked as a whole).
  Reader(ManifestListing& out, size_t entriesHint);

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

  ManifestListing& out_;
  At at_ = At::Head;
  State state_ = State::Reading;
};

// One entry as a line of its own holds it (the name a view of `line`, whose UTF-8 is checked).
bool readEntryLine(std::string_view line, ManifestEntry& out);
// The journal's first line, without its line end.
bool readJournalHead(std::string_view line, uint32_t& manifestCrc, int64_t& manifestSize);

}  // namespace vm::compact
