#pragma once
// What a server answers to a request for byte ranges: the Content-Range of one range, and the
// multipart/byteranges body of several, read as it arrives.
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "launcher/base/result.h"

namespace vm::delta {

struct ContentRange {
  uint64_t first = 0;
  uint64_t length = 0;  // never 0
  bool operator==(const ContentRange&) const = default;
};

// "bytes <first>-<last>/<size or *>"; nothing for any other text or a range that ends before it
// starts.
std::optional<ContentRange> parseContentRange(std::string_view value);

// The boundary of "multipart/byteranges; boundary=..." (quoted or not); nothing for another type.
std::optional<std::string> byterangesBoundary(std::string_view contentType);

// Reads a multipart/byteranges body: every part must name its range by Content-Range; its
// bytes are handed on as they come. A body that leaves the form is an error.
class MultipartReader {
 public:
  struct Handler {
    virtual ~Handler() = default;
    virtual Result<void> part(const ContentRange& range) = 0;
    virtual Result<void> data(const char* bytes, size_t size) = 0;
  };

  explicit MultipartReader(std::string boundary) : delimiter_("--" + std::move(boundary)) {}
  Result<void> feed(const char* bytes, size_t size, Handler& handler);
  // The closing delimiter has been read.
  bool complete() const { return state_ == State::Done; }

 private:
  enum class State { Delimiter, Headers, Data, Done };
  // Reads what text_ holds in the states that are text; answers false when it needs more.
  Result<bool> step(Handler& handler);

  std::string delimiter_;
  State state_ = State::Delimiter;
  bool first_ = true;       // before the first delimiter, which needs no line break before it
  std::string text_;        // delimiter and header bytes not yet read
  uint64_t remaining_ = 0;  // bytes of the current part still to come
};

}  // namespace vm::delta
