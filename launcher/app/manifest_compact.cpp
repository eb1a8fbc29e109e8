/*
 * Reads a manifest in the exact byte layout that has fixed key order and no white space before the
 * end, and gives up on anything else so that a full JSON reader can take over. Text may arrive in
 * pieces: read() consumes whole units (head, entry, tail) and returns how many bytes it took, and
 * the caller passes the rest again with more text behind it. A fresh Scan tries each unit, telling
 * a mismatch from text that merely ended early. Since the accepted form has one spelling,
 * appendTaken() can rebuild the consumed text from the decoded values.
 */
#include "launcher/app/manifest_compact.h"

#include <simdjson.h>

#include <cstring>

namespace vm {

namespace {

constexpr std::string_view kHead1 = "{\"version\":";
constexpr std::string_view kHead2 = ",\"pathOffset\":";
constexpr std::string_view kHead3 = ",\"paks\":[";
constexpr std::string_view kName = "{\"name\":";
constexpr std::string_view kCrc = ",\"cRC\":";
constexpr std::string_view kSize = ",\"sizeInBytes\":";
constexpr std::string_view kTime = ",\"fastVerify\":";

// A scan of one unit. A step that fails because the text ended first marks the scan short: more
// text may still make the unit whole.
class Scan {
 public:
  explicit Scan(std::string_view text) : begin_(text.data()), p_(begin_), end_(p_ + text.size()) {}

  size_t used() const { return static_cast<size_t>(p_ - begin_); }
  bool isShort() const { return short_; }

  bool literal(std::string_view s) {
    const auto left = static_cast<size_t>(end_ - p_);
    if (left < s.size()) {
      // Short only if what is left is a prefix of the literal: `,"cR` may still grow into kCrc,
      // while `,"x` is a mismatch however much text follows.
      short_ = std::memcmp(p_, s.data(), left) == 0;
      return false;
    }
    if (std::memcmp(p_, s.data(), s.size()) != 0) return false;
    p_ += s.size();
    return true;
  }
  bool next(char c) {
    if (p_ == end_) return ended();
    if (*p_ != c) return false;
    ++p_;
    return true;
  }

  // A string with no escape and no control character, as a view of the text.
  bool string(std::string_view& out) {
    if (!next('"')) return false;
    const char* begin = p_;
    for (; p_ < end_; ++p_) {
      const auto c = static_cast<unsigned char>(*p_);
      if (c == '"') {
        out = std::string_view(begin, static_cast<size_t>(p_ - begin));
        ++p_;
        return true;
      }
      if (c == '\\' || c < 0x20) return false;
    }
    return ended();
  }

  // A whole number of at most 18 digits, as JSON writes it (no leading zero, no "-0"); longer
  // ones, fractions and exponents go to the full reader.
  bool integer(int64_t& out) {
    if (p_ == end_) return ended();
    const bool negative = *p_ == '-';
    if (negative) ++p_;
    const char* begin = p_;
    uint64_t value = 0;
    // Stops after 19 digits, which still fit in 64 unsigned bits, so an overlong number reaches
    // the length test below without wrapping.
    while (p_ < end_ && *p_ >= '0' && *p_ <= '9' && p_ - begin < 19)
      value = value * 10 + static_cast<uint64_t>(*p_++ - '0');
    const auto digits = static_cast<size_t>(p_ - begin);
    if (digits > 18) return false;
    if (p_ == end_) return ended();  // more digits may follow
    if (digits == 0) return false;
    if ((*p_ >= '0' && *p_ <= '9') || *p_ == '.' || *p_ == 'e' || *p_ == 'E') return false;
    if (*begin == '0' && (digits > 1 || negative)) return false;
    out = negative ? -static_cast<int64_t>(value) : static_cast<int64_t>(value);
    return true;
  }

  // On failure e may be half filled, so the caller must drop it. On success e.Name still points
  // into the scanned text.
  bool entry(ManifestEntry& e) {
    int64_t crc = 0;
    if (!literal(kName) || !string(e.Name) || !literal(kCrc) || !integer(crc) || crc < 0 ||
        crc > 0xFFFFFFFFLL || !literal(kSize) || !integer(e.SizeInBytes) || !literal(kTime) ||
        !integer(e.FastVerify) || !next('}'))
      return false;
    e.CRC = static_cast<uint32_t>(crc);
    return true;
  }

  bool space() {
    while (p_ < end_ && (*p_ == ' ' || *p_ == '\t' || *p_ == '\r' || *p_ == '\n')) ++p_;
    return p_ == end_;
  }

 private:
  bool ended() {
    short_ = true;
    return false;
  }

  const char* begin_;
  const char* p_;
  const char* end_;
  bool short_ = false;
};

}  // namespace

CompactManifestReader::CompactManifestReader(CompactManifest& out, size_t entriesHint,
                                             ManifestListing* keep)
    : out_(out), keep_(keep) {
  out_.Paks.reserve(entriesHint);
}

// With a listing to keep strings in, s is checked as UTF-8 and redirected to the kept copy, so it
// no longer depends on the piece being read. Without one it stays a view of the input.
bool CompactManifestReader::kept(std::string_view& s) const {
  if (!keep_) return true;
  if (!simdjson::validate_utf8(s.data(), s.size())) return false;
  s = keep_->keep(s);
  return true;
}

// A unit that is cut off leaves at_ and taken as they were, so it is scanned again from its first
// byte on the next call.
size_t CompactManifestReader::read(std::string_view text, bool last) {
  size_t taken = 0;
  while (state_ == State::Reading) {
    Scan scan(text.substr(taken));
    bool whole = false;
    switch (at_) {
      case At::Head: {
        std::string_view version, pathOffset;
        whole = scan.literal(kHead1) && scan.string(version) && scan.literal(kHead2) &&
                scan.string(pathOffset) && scan.literal(kHead3);
        if (whole && (!kept(version) || !kept(pathOffset))) {
          state_ = State::Other;
          return taken;
        }
        if (whole) {
          out_.Version.assign(version);
          out_.PathOffset.assign(pathOffset);
          at_ = At::FirstEntry;
        }
        break;
      }
      case At::FirstEntry:
        if (scan.next(']')) {
          whole = true;
          at_ = At::Tail;
          break;
        }
        // No byte is left to tell an empty list from a first entry. Otherwise next() consumed
        // nothing, and the same scan goes on to read the entry.
        if (scan.isShort()) break;
        [[fallthrough]];
      case At::Entry: {
        ManifestEntry e;
        whole = scan.entry(e) && (scan.next(',') || scan.next(']'));
        if (!whole) break;
        if (!kept(e.Name)) {
          state_ = State::Other;
          return taken;
        }
        out_.Paks.push_back(e);
        // The last byte consumed is the separator: after `...},` another entry must follow, so
        // `,]` is refused, and after `...}]` the list is closed.
        at_ = text[taken + scan.used() - 1] == ',' ? At::Entry : At::Tail;
        break;
      }
      case At::Tail:
        // Taken only as the last of the text: until then more white space may come.
        if (!scan.next('}')) {
          if (!scan.isShort() || last) state_ = State::Other;
          return taken;
        }
        if (!scan.space()) {
          state_ = State::Other;
          return taken;
        }
        // The '}' stays untaken, so the next call sees it again together with what follows.
        if (!last) return taken;
        state_ = State::Whole;
        return text.size();
    }
    if (whole) {
      taken += scan.used();
      continue;
    }
    // A piece ending in `{"name":"a` keeps the state at Reading, but with last set no more text
    // can complete it.
    if (!scan.isShort() || last) state_ = State::Other;
    break;
  }
  return taken;
}

// Strings go out unescaped because string() refused escapes, and integer() refused spellings such
// as `007` that std::to_string would not reproduce.
void CompactManifestReader::appendTaken(std::string& out) const {
  if (at_ == At::Head) return;
  out.append(kHead1).append(1, '"').append(out_.Version).append(1, '"');
  out.append(kHead2).append(1, '"').append(out_.PathOffset).append(1, '"');
  out.append(kHead3);
  for (size_t i = 0; i < out_.Paks.size(); ++i) {
    const ManifestEntry& e = out_.Paks[i];
    if (i > 0) out += ',';
    out.append(kName).append(1, '"').append(e.Name).append(1, '"');
    out.append(kCrc).append(std::to_string(e.CRC));
    out.append(kSize).append(std::to_string(e.SizeInBytes));
    out.append(kTime).append(std::to_string(e.FastVerify)).append(1, '}');
  }
  // The separator after the final entry was already consumed, so it must be put back too.
  if (at_ == At::Entry) out += ',';
  if (at_ == At::Tail) out += ']';
}

// No listing is given, so the entry names in out are views of text, which must outlive them. On
// false, out may hold the entries read before the mismatch.
bool readCompactManifest(std::string_view text, CompactManifest& out, size_t entriesHint) {
  CompactManifestReader reader(out, entriesHint);
  reader.read(text, true);
  return reader.state() == CompactManifestReader::State::Whole;
}

}  // namespace vm
