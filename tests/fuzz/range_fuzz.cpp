// The asset server's Range answer for any header and file size (the input's first two bytes
// are the size): a 206 stays inside the file, the simple forms agree with a plain reading of
// "bytes=first-last" and "bytes=-suffix", and every header reads as cpp-httplib's server reads
// it, which answered these requests before.
#include <httplib.h>

#include <charconv>
#include <optional>

#include "launcher/net/byte_range.h"
#include "tests/fuzz/fuzz_check.h"

using vm::fuzz::check;
using vm::shell::ByteRange;
using vm::shell::RangeSpec;

namespace {

std::optional<uint64_t> number(std::string_view s) {
  if (s.empty() || s.size() > 15) return std::nullopt;
  uint64_t v = 0;
  auto [end, err] = std::from_chars(s.data(), s.data() + s.size(), v);
  if (err != std::errc() || end != s.data() + s.size()) return std::nullopt;
  return v;
}

// The expected answer when the header is one plain range, else nothing.
std::optional<ByteRange> plainReading(std::string_view header, uint64_t size) {
  if (!header.starts_with("bytes=")) return std::nullopt;
  header.remove_prefix(6);
  const size_t dash = header.find('-');
  if (dash == std::string_view::npos) return std::nullopt;
  const std::string_view a = header.substr(0, dash), b = header.substr(dash + 1);
  if (a.empty()) {  // the last N bytes
    auto n = number(b);
    if (!n) return std::nullopt;
    if (*n == 0 || size == 0) return ByteRange{416, 0, 0};
    const uint64_t length = std::min(*n, size);
    return ByteRange{206, size - length, length};
  }
  auto first = number(a);
  if (!first) return std::nullopt;
  std::optional<uint64_t> last;
  if (!b.empty() && !(last = number(b))) return std::nullopt;
  if ((last && *last < *first) || *first >= size) return ByteRange{416, 0, 0};
  const uint64_t end = last ? std::min(*last, size - 1) : size - 1;
  return ByteRange{206, *first, end - *first + 1};
}

void checkAgainstHttplib(const std::string& header) {
  httplib::Ranges theirs;
  const bool read = httplib::detail::parse_range_header(header, theirs);
  const auto ours = vm::shell::parseRangeHeader(header);
  check(read == ours.has_value(), "the header is read where cpp-httplib refuses it, or refused");
  if (!read || !ours) return;
  check(theirs.size() == ours->size(), "another number of ranges than cpp-httplib reads");
  for (size_t i = 0; i < theirs.size() && i < ours->size(); ++i)
    check((*ours)[i] == RangeSpec{theirs[i].first, theirs[i].second},
          "a range other than cpp-httplib reads");
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size < 2) return 0;
  const uint64_t fileSize = data[0] | (uint64_t(data[1]) << 8);
  const std::string header(vm::fuzz::textOf(data + 2, size - 2));
  const ByteRange r = vm::shell::resolveRangeHeader(header, fileSize);
  check(r.status == 200 || r.status == 206 || r.status == 416, "an unexpected status");
  if (r.status == 206)
    check(r.length > 0 && r.begin < fileSize && r.length <= fileSize - r.begin,
          "a range outside the file");
  else
    check(r.begin == 0 && r.length == 0, "a range without a 206");
  checkAgainstHttplib(header);
  if (auto expected = plainReading(header, fileSize)) {
    check(r.status == expected->status, "the status differs from a plain reading");
    check(r.begin == expected->begin && r.length == expected->length,
          "the range differs from a plain reading");
  }
  return 0;
}
