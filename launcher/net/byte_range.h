#pragma once
// The answer to a Range request header for a file held in memory: the whole file, one byte
// range, or nothing satisfiable.
#include <cstddef>
#include <cstdint>
#include <optional>
#include <string_view>
#include <vector>

namespace vm::shell {

// One range as the header writes it, -1 for a number left out: "first-last", "first-" (to the
// end) or "-last" (the last `last` bytes).
struct RangeSpec {
  int64_t first = -1;
  int64_t last = -1;
  bool operator==(const RangeSpec&) const = default;
};

// The ranges of a header value "bytes=<range>[,<range>...]", blanks allowed after each comma;
// nothing when the value is not of that form, a number does not fit in 63 bits or a range ends
// before it starts.
std::optional<std::vector<RangeSpec>> parseRangeHeader(std::string_view header);

struct ByteRange {
  int status = 200;   // 200 the whole file, 206 [begin, begin + length), 416 no satisfiable range
  size_t begin = 0;   // for 206
  size_t length = 0;  // for 206, never 0
};

// One range is answered with 206, an unsatisfiable one with 416; several ranges get the whole
// file, which a client must accept.
ByteRange resolveByteRange(const std::vector<RangeSpec>& ranges, size_t size);

// A header value that cannot be read is answered with 416; one that can, as resolveByteRange.
ByteRange resolveRangeHeader(std::string_view header, size_t size);

}  // namespace vm::shell
