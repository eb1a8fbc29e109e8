#pragma once
// The backend's HTTP client (libcurl). Responses are pulled block by block, so a caller can
// put a time limit on every block and abandon a transfer cleanly: when readBlock returns, no
// other thread touches the caller's file or buffer.
#include <chrono>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "launcher/base/result.h"
#include "launcher/base/stop_signal.h"
#include "launcher/net/url_escape.h"

namespace vm::http {

// Every request to a remote server identifies itself as this browser.
inline constexpr const char* kUserAgent =
    "Mozilla/5.0 (Windows NT 10.0; Win64; x64) AppleWebKit/537.36 (KHTML, like Gecko) "
    "Chrome/110.0.0.0 Safari/537.36";

struct ClientOptions {
  bool noProxy = false;         // connect directly, ignoring proxy settings
  long maxIdleConnections = 5;  // connections kept for reuse
  long maxIdleSeconds = 118;    // an idle connection older than this is closed
  std::chrono::milliseconds connectTimeout{15000};
  std::chrono::milliseconds headerTimeout{30000};  // from the request to the end of headers
  // When set and stopping, a transfer ends within a moment: open, readBlock and fetch answer
  // an error ("stopped") instead of waiting out their time limits.
  const StopSignal* stop = nullptr;
  // When set, called on the waiting thread while a transfer waits for bytes (the connection,
  // the headers or the body): once `idleEvery` passed without any, and again each `idleEvery`
  // while none come, so the caller can show that nothing arrives. Answering false ends the
  // transfer as a stop does.
  std::function<bool()> onIdle;
  std::chrono::milliseconds idleEvery{500};
};

struct Request {
  std::string method = "GET";
  std::string url;
  std::vector<std::pair<std::string, std::string>> headers;  // User-Agent is added by default
  std::string body;
  bool identityEncoding = false;  // ask for the body without content encoding
};

struct Block {
  enum class End { Full, EndOfStream, Timeout, Error };
  int64_t n = 0;  // bytes handed to the sink in this block
  End end = End::Full;
  std::string error;  // for Error
};

// Receives body bytes; an error stops the transfer (a failed write, say).
using Sink = std::function<Result<void>(const char* data, size_t size)>;

class Response {
 public:
  virtual ~Response() = default;
  virtual int status() const = 0;
  // The value of a response header (case-insensitive name), if present.
  virtual std::optional<std::string> header(std::string_view name) const = 0;
  // Hands up to `max` body bytes to the sink. Returns Full when `max` bytes were delivered,
  // EndOfStream when the body ended first, Timeout when `limit` passed first.
  virtual Block readBlock(size_t max, std::chrono::milliseconds limit, const Sink& sink) = 0;
};

// A whole body read under a size cap and time limits.
struct BodyLimits {
  size_t maxBytes = 0;                          // a longer body is refused
  std::chrono::milliseconds blockLimit{30000};  // the time allowed for each block of the body
  // The time allowed for the body as a whole, so a server that trickles bytes cannot hold the
  // reader either; by default only the blocks are limited.
  std::chrono::milliseconds totalLimit = std::chrono::milliseconds::max();
};

struct Body {
  enum class End { Complete, TooLarge, Timeout, Error };
  End end = End::Complete;
  std::string text;   // the whole body when Complete
  std::string error;  // for Error: why the transfer failed
  bool complete() const { return end == End::Complete; }
  // Why the read failed, as the client reports it: "response body too large",
  // "<url>: timeout reading body", or the transfer's error.
  std::string reason(std::string_view url) const;
};

// Reads the rest of the body in blocks of at most 256 KiB (a smaller cap is one block). The
// transfer is abandoned as soon as the cap or a limit is passed.
Body readBody(Response& response, const BodyLimits& limits);
// The same, handing the bytes to `sink` as they arrive instead of keeping them (the answer's
// text stays empty); an error from the sink ends the read as an Error with its message.
Body streamBody(Response& response, const BodyLimits& limits, const Sink& sink);
// The body's length as the response announces it, when it does.
std::optional<uint64_t> announcedLength(const Response& response);

struct WholeResponse {
  int status = 0;
  std::string body;
};

class Client {
 public:
  explicit Client(ClientOptions options = {});
  ~Client();
  Client(const Client&) = delete;
  Client& operator=(const Client&) = delete;

  // Sends the request and waits for the status line and headers. One response at a time per
  // client; connections are reused across requests of one client.
  Result<std::unique_ptr<Response>> open(const Request& request);

  // The whole body, at most maxBody bytes (a longer body is an error). The transfer fails when
  // no byte arrives for `stallLimit`.
  Result<WholeResponse> fetch(const Request& request, size_t maxBody = 64 << 20,
                              std::chrono::milliseconds stallLimit = std::chrono::seconds(30));

  struct Impl;

 private:
  std::unique_ptr<Impl> impl_;
};

}  // namespace vm::http
