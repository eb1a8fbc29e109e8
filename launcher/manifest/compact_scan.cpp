/*
 * Reads manifest text in one fixed spelling straight into entries. Scan walks one unit and stops
 * at the first byte that does not fit, remembering whether the text merely ran out. Reader::read
 * opens a fresh Scan for each unit and moves `taken` only past whole ones, so the caller can give
 * an unfinished unit again with more text. Text that leaves the form sets State::Other, and
 * appendTaken can then rebuild what was consumed from the stored values. The two line functions
 * run the same Scan over one complete line.
 */
#include "launcher/manifest/compact_scan.h"

#include <simdjson.h>

#include <cstring>

#include "launcher/manifest/keys.h"

namespace vm::compact {

namespace {

namespace key = manifest_key;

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
      // Too little text is left to match: the scan is short only if what is there agrees so far. A
      // remainder that already differs fails for good, since more text cannot repair it.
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
      // An escape would need decoding, and a view of the text cannot hold the decoded form.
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
    // Stops after 19 digits, which still fit in 64 unsigned bits (at most 9999999999999999999), so
    // `value` cannot overflow before the count is checked below.
    while (p_ < end_ && *p_ >= '0' && *p_ <= '9' && p_ - begin < 19)
      value = value * 10 + static_cast<uint64_t>(*p_++ - '0');
    const auto digits = static_cast<size_t>(p_ - begin);
    if (digits > 18) return false;
    if (p_ == end_) return ended();  // more digits may follow
    if (digits == 0) return false;
    if ((*p_ >= '0' && *p_ <= '9') || *p_ == '.' || *p_ == 'e' || *p_ == 'E') return false;
    // `begin` is past the sign, so this refuses "007" and "-0" but takes "0".
    if (*begin == '0' && (digits > 1 || negative)) return false;
    out = negative ? -static_cast<int64_t>(value) : static_cast<int64_t>(value);
    return true;
  }

  bool crc(uint32_t& out) {
    int64_t n = 0;
    // The range is checked before the cast, which would otherwise wrap 4294967296 to 0.
    if (!integer(n) || n < 0 || n > 0xFFFFFFFFLL) return false;
    out = static_cast<uint32_t>(n);
    return true;
  }

  bool entry(ManifestEntry& e) {
    return literal(key::kNameToken) && string(e.Name) && literal(key::kCrcToken) && crc(e.CRC) &&
           literal(key::kSizeToken) && integer(e.SizeInBytes) && literal(key::kFastVerifyToken) &&
           integer(e.FastVerify) && next('}');
  }

  // The head up to the list's "[".
  bool head(std::string_view& version, std::string_view& pathOffset) {
    return literal(key::kVersionToken) && string(version) && literal(key::kPathOffsetToken) &&
           string(pathOffset) && literal(key::kPaksToken) && next('[');
  }

  bool atEnd() const { return p_ == end_; }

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

Reader::Reader(ManifestListing& out, size_t entriesHint) : out_(out) {
  out_.Paks.reserve(entriesHint);
}

bool Reader::kept(std::string_view& s) const {
  if (!simdjson::validate_utf8(s.data(), s.size())) return false;
  s = out_.keep(s);
  return true;
}

size_t Reader::read(std::string_view text, bool last) {
  size_t taken = 0;
  while (state_ == State::Reading) {
    Scan scan(text.substr(taken));
    bool whole = false;
    switch (at_) {
      case At::Head: {
        std::string_view version, pathOffset;
        whole = scan.head(version, pathOffset);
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
        // An empty list closes at once. A failed next() consumes nothing, so the same scan can go
        // on to try an entry.
        if (scan.next(']')) {
          whole = true;
          at_ = At::Tail;
          break;
        }
        if (scan.isShort()) break;
        [[fallthrough]];
      case At::Entry: {
        ManifestEntry e;
        // The separator belongs to the unit: an entry whose "," or "]" has not arrived yet is read
        // again from its start on the next call.
        whole = scan.entry(e) && (scan.next(',') || scan.next(']'));
        if (!whole) break;
        // The name still views `text`, which need not outlive this call, so it is swapped for the
        // listing's copy before the entry is stored.
        if (!kept(e.Name)) {
          state_ = State::Other;
          return taken;
        }
        out_.Paks.push_back(e);
        // The last byte used is the separator just matched. After "," the next unit is Entry, not
        // FirstEntry, so a "]" straight after a comma is refused.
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
        // The "}" and the space after it stay untaken here, so the next call must start at the "}"
        // again.
        if (!last) return taken;
        state_ = State::Whole;
        return text.size();
    }
    if (whole) {
      taken += scan.used();
      continue;
    }
    if (!scan.isShort() || last) state_ = State::Other;
    break;
  }
  return taken;
}

void Reader::appendTaken(std::string& out) const {
  if (at_ == At::Head) return;
  const auto quoted = [&](std::string_view s) { out.append(1, '"').append(s).append(1, '"'); };
  out.append(key::kVersionToken);
  quoted(out_.Version);
  out.append(key::kPathOffsetToken);
  quoted(out_.PathOffset);
  out.append(key::kPaksToken).append(1, '[');
  for (size_t i = 0; i < out_.Paks.size(); ++i) {
    const ManifestEntry& e = out_.Paks[i];
    if (i > 0) out += ',';
    out.append(key::kNameToken);
    quoted(e.Name);
    out.append(key::kCrcToken).append(std::to_string(e.CRC));
    out.append(key::kSizeToken).append(std::to_string(e.SizeInBytes));
    out.append(key::kFastVerifyToken).append(std::to_string(e.FastVerify)).append(1, '}');
  }
  // The last separator was taken together with its entry, and `at_` tells which one it was. In
  // FirstEntry neither has been read, so the text ends at the "[".
  if (at_ == At::Entry) out += ',';
  if (at_ == At::Tail) out += ']';
}

bool readEntryLine(std::string_view line, ManifestEntry& out) {
  Scan scan(line);
  // atEnd() refuses anything after the entry, a trailing comma or line end included.
  return scan.entry(out) && scan.atEnd() &&
         simdjson::validate_utf8(out.Name.data(), out.Name.size());
}

bool readJournalHead(std::string_view line, uint32_t& manifestCrc, int64_t& manifestSize) {
  Scan scan(line);
  return scan.literal(key::kManifestCrcToken) && scan.crc(manifestCrc) &&
         scan.literal(key::kManifestSizeToken) && scan.integer(manifestSize) && scan.next('}') &&
         scan.atEnd();
}

}  // namespace vm::compact
