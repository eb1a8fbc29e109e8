/*
 * Works in signed 64-bit numbers, because the header parser marks a missing bound with -1, and
 * turns the inclusive first and last positions into an offset and a length.
 */
#include "launcher/shell/byte_range.h"

#include <algorithm>
#include <cstdint>

namespace vm::shell {

ByteRange resolveByteRange(const httplib::Ranges& ranges, size_t size) {
  if (ranges.size() != 1) return {};
  const auto n = static_cast<int64_t>(size);
  const int64_t first = ranges[0].first, last = ranges[0].second;
  int64_t begin = first, end = last < 0 ? n - 1 : std::min<int64_t>(last, n - 1);
  // With size 1000, "-200" arrives as first -1 and last 200, and gives begin 800, end 999 and
  // length 200.
  if (first < 0) begin = n - std::min<int64_t>(last, n), end = n - 1;  // suffix "-N"
  if (n == 0 || begin >= n || begin > end || (first < 0 && last <= 0)) return {416, 0, 0};
  return {206, static_cast<size_t>(begin), static_cast<size_t>(end - begin + 1)};
}

ByteRange resolveRangeHeader(const std::string& header, size_t size) {
  httplib::Ranges ranges;
  if (!httplib::detail::parse_range_header(header, ranges)) return {416, 0, 0};
  return resolveByteRange(ranges, size);
}

}  // namespace vm::shell
