#pragma once
// The answer to a Range request header for a file held in memory: the whole file, one byte
// range, or nothing satisfiable.
#include <httplib.h>

#include <cstddef>
#include <string>

namespace vm::shell {

struct ByteRange {
  int status = 200;   // 200 the whole file, 206 [begin, begin + length), 416 no satisfiable range
  size_t begin = 0;   // for 206
  size_t length = 0;  // for 206, never 0
};

// One range is answered with 206, an unsatisfiable one with 416; no range or several ranges
// get the whole file, which a client must accept.
ByteRange resolveByteRange(const httplib::Ranges& ranges, size_t size);

// A Range header value read as the server library reads it (a value it cannot read is answered
// with 416 before any handler runs), then resolved.
ByteRange resolveRangeHeader(const std::string& header, size_t size);

}  // namespace vm::shell
