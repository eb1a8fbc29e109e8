#include "launcher/shell/byte_range.h"

#include <algorithm>

namespace vm::shell {

ByteRange resolveByteRange(const httplib::Ranges& ranges, size_t size) {
  if (ranges.size() != 1) return {};
  const auto n = static_cast<ssize_t>(size);
  const auto [first, last] = ranges[0];
  ssize_t begin = first, end = last < 0 ? n - 1 : std::min<ssize_t>(last, n - 1);
  if (first < 0) begin = n - std::min<ssize_t>(last, n), end = n - 1;  // suffix "-N"
  if (n == 0 || begin >= n || begin > end || (first < 0 && last <= 0)) return {416, 0, 0};
  return {206, static_cast<size_t>(begin), static_cast<size_t>(end - begin + 1)};
}

ByteRange resolveRangeHeader(const std::string& header, size_t size) {
  httplib::Ranges ranges;
  if (!httplib::detail::parse_range_header(header, ranges)) return {416, 0, 0};
  return resolveByteRange(ranges, size);
}

}  // namespace vm::shell
