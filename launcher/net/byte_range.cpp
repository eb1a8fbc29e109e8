#include "launcher/net/byte_range.h"

#include <algorithm>
#include <limits>

namespace vm::shell {

namespace {

bool isDigit(char c) {
  return c >= '0' && c <= '9';
}

// The blanks allowed after a comma: every white-space character of the C locale.
bool isSpace(char c) {
  return c == ' ' || (c >= '\t' && c <= '\r');
}

// Reads the digits at the front of `rest` into `value` (-1 when there are none); false when
// they do not fit in an int64_t.
bool takeNumber(std::string_view& rest, int64_t& value) {
  value = -1;
  size_t n = 0;
  for (; n < rest.size() && isDigit(rest[n]); ++n) {
    const int digit = rest[n] - '0';
    if (value < 0) value = 0;
    if (value > (std::numeric_limits<int64_t>::max() - digit) / 10) return false;
    value = value * 10 + digit;
  }
  rest.remove_prefix(n);
  return true;
}

}  // namespace

std::optional<std::vector<RangeSpec>> parseRangeHeader(std::string_view header) {
  if (!header.starts_with("bytes=")) return std::nullopt;
  std::string_view rest = header.substr(6);
  std::vector<RangeSpec> ranges;
  for (;;) {
    RangeSpec r;
    if (!takeNumber(rest, r.first) || !rest.starts_with('-')) return std::nullopt;
    rest.remove_prefix(1);
    if (!takeNumber(rest, r.last)) return std::nullopt;
    if (r.first >= 0 && r.last >= 0 && r.first > r.last) return std::nullopt;
    ranges.push_back(r);
    if (rest.empty()) return ranges;
    if (!rest.starts_with(',')) return std::nullopt;
    rest.remove_prefix(1);
    while (!rest.empty() && isSpace(rest.front())) rest.remove_prefix(1);
  }
}

ByteRange resolveByteRange(const std::vector<RangeSpec>& ranges, size_t size) {
  if (ranges.size() != 1) return {};
  const auto n = static_cast<int64_t>(size);
  const int64_t first = ranges[0].first, last = ranges[0].last;
  int64_t begin = first, end = last < 0 ? n - 1 : std::min<int64_t>(last, n - 1);
  if (first < 0) begin = n - std::min<int64_t>(last, n), end = n - 1;  // suffix "-N"
  if (n == 0 || begin >= n || begin > end || (first < 0 && last <= 0)) return {416, 0, 0};
  return {206, static_cast<size_t>(begin), static_cast<size_t>(end - begin + 1)};
}

ByteRange resolveRangeHeader(std::string_view header, size_t size) {
  const auto ranges = parseRangeHeader(header);
  return ranges ? resolveByteRange(*ranges, size) : ByteRange{416, 0, 0};
}

}  // namespace vm::shell
