#include "launcher/app/manifest_compact.h"

#include <cstring>

namespace vm {

namespace {

class Scan {
 public:
  explicit Scan(std::string_view text) : p_(text.data()), end_(text.data() + text.size()) {}

  bool literal(std::string_view s) {
    if (static_cast<size_t>(end_ - p_) < s.size() || std::memcmp(p_, s.data(), s.size()) != 0)
      return false;
    p_ += s.size();
    return true;
  }
  bool next(char c) {
    if (p_ == end_ || *p_ != c) return false;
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
    return false;
  }

  // A whole number of at most 18 digits, as JSON writes it (no leading zero, no "-0"); longer
  // ones, fractions and exponents go to the full reader.
  bool integer(int64_t& out) {
    const bool negative = next('-');
    const char* begin = p_;
    uint64_t value = 0;
    while (p_ < end_ && *p_ >= '0' && *p_ <= '9' && p_ - begin < 19)
      value = value * 10 + static_cast<uint64_t>(*p_++ - '0');
    const auto digits = static_cast<size_t>(p_ - begin);
    if (digits == 0 || digits > 18) return false;
    if (p_ < end_ && ((*p_ >= '0' && *p_ <= '9') || *p_ == '.' || *p_ == 'e' || *p_ == 'E'))
      return false;
    if (*begin == '0' && (digits > 1 || negative)) return false;
    out = negative ? -static_cast<int64_t>(value) : static_cast<int64_t>(value);
    return true;
  }

  bool entry(ManifestEntry& e) {
    int64_t crc = 0;
    if (!literal("{\"name\":") || !string(e.Name) || !literal(",\"cRC\":") || !integer(crc) ||
        crc < 0 || crc > 0xFFFFFFFFLL || !literal(",\"sizeInBytes\":") || !integer(e.SizeInBytes) ||
        !literal(",\"fastVerify\":") || !integer(e.FastVerify) || !next('}'))
      return false;
    e.CRC = static_cast<uint32_t>(crc);
    return true;
  }

  bool atEnd() {
    while (p_ < end_ && (*p_ == ' ' || *p_ == '\t' || *p_ == '\r' || *p_ == '\n')) ++p_;
    return p_ == end_;
  }

 private:
  const char* p_;
  const char* end_;
};

}  // namespace

bool readCompactManifest(std::string_view text, CompactManifest& out, size_t entriesHint) {
  Scan scan(text);
  std::string_view version, pathOffset;
  if (!scan.literal("{\"version\":") || !scan.string(version) ||
      !scan.literal(",\"pathOffset\":") || !scan.string(pathOffset) || !scan.literal(",\"paks\":["))
    return false;
  std::vector<ManifestEntry> entries;
  entries.reserve(entriesHint);
  if (!scan.next(']')) {
    do {
      if (!scan.entry(entries.emplace_back())) return false;
    } while (scan.next(','));
    if (!scan.next(']')) return false;
  }
  if (!scan.next('}') || !scan.atEnd()) return false;
  out.Version.assign(version);
  out.PathOffset.assign(pathOffset);
  out.Paks = std::move(entries);
  return true;
}

}  // namespace vm
