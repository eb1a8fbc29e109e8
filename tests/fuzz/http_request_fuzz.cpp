// The loopback servers' request reader on any bytes: a request read whole and the same bytes
// read in pieces (as a peer may send them) give the same head, the same outcome, the same body
// and the same bytes left for the next request; no body ever passes its limit. The input's
// first byte picks the body limit, its second the cuts. The same bytes percent-decoded read as
// cpp-httplib's decoder reads them, which the servers used before.
#include <httplib.h>

#include <optional>
#include <string>

#include "launcher/net/http_message.h"
#include "launcher/net/url_escape.h"
#include "tests/fuzz/fuzz_check.h"

using vm::fuzz::check;
using vm::shell::BodyReader;
using vm::shell::ParsedHead;

namespace {

struct Reading {
  bool headWhole = false;
  int refusal = 0;
  BodyReader::State state = BodyReader::State::More;
  std::string body;
  std::string rest;  // what follows the body, when it ended
};

// Cuts of 1 to 64 bytes, in an order the seed picks.
class Cuts {
 public:
  explicit Cuts(uint8_t seed) : state_(seed | 1u) {}
  size_t next() {
    state_ = state_ * 1103515245u + 12345u;
    return 1 + (state_ >> 16) % 64;
  }

 private:
  uint32_t state_;
};

// Reads `bytes` as the server does, taking them `cut` bytes at a time (all at once for none).
Reading read(std::string_view bytes, size_t limit, std::optional<Cuts> cuts) {
  Reading r;
  std::string in;
  std::optional<BodyReader> body;
  size_t at = 0;
  while (at < bytes.size()) {
    const size_t n = cuts ? std::min(cuts->next(), bytes.size() - at) : bytes.size();
    in.append(bytes.substr(at, n));
    at += n;
    if (!body) {
      in.erase(0, std::min(in.find_first_not_of("\r\n"), in.size()));
      const size_t end = vm::shell::headEnd(in);
      if (end == std::string::npos) continue;
      r.headWhole = true;
      ParsedHead parsed = vm::shell::parseHead(std::string_view(in).substr(0, end));
      in.erase(0, end);
      if ((r.refusal = parsed.refusal)) return r;
      body.emplace(parsed.request, limit);
    }
    r.state = body->take(in, r.body);
    check(r.body.size() <= limit, "a body passed its limit");
    if (r.state != BodyReader::State::More) break;
  }
  r.rest = in + std::string(bytes.substr(at));
  return r;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size < 2) return 0;
  const size_t limit = size_t{data[0]} * 4;
  const std::string_view bytes = vm::fuzz::textOf(data + 2, size - 2);
  const bool plusIsSpace = data[1] & 1;
  check(vm::http::percentDecode(bytes, plusIsSpace) ==
            httplib::detail::decode_url(std::string(bytes), plusIsSpace),
        "percent escapes decode otherwise than cpp-httplib decodes them");
  const Reading whole = read(bytes, limit, std::nullopt);
  const Reading pieces = read(bytes, limit, Cuts(data[1]));
  check(whole.headWhole == pieces.headWhole, "the head ends elsewhere when cut");
  check(whole.refusal == pieces.refusal, "the head is refused differently when cut");
  if (!whole.headWhole || whole.refusal) return 0;
  check(whole.state == pieces.state, "the body's outcome depends on how its bytes arrive");
  check(whole.body == pieces.body, "the body differs when cut");
  if (whole.state == BodyReader::State::Done)
    check(whole.rest == pieces.rest, "the next request starts elsewhere when cut");
  return 0;
}
