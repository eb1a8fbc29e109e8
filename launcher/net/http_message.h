#pragma once
// HTTP/1.1 requests as the loopback servers read them, and their answers. A request head is
// read in one piece once it has arrived whole; its body is taken as it arrives, and refused as
// soon as it grows past the limit its route allows.
#include <cstddef>
#include <cstdint>
#include <functional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace vm::shell {

using HeaderList = std::vector<std::pair<std::string, std::string>>;

struct HttpRequest {
  std::string method;
  std::string target;  // as sent
  std::string path;    // the target without its query, percent-decoded
  HeaderList query;    // the query's parameters, decoded
  HeaderList headers;  // as sent, in order, empty values kept
  bool http10 = false;
  bool chunked = false;     // the body comes in chunks
  uint64_t bodyLength = 0;  // the declared length when not chunked
  std::string body;

  // The first header or parameter of that name (headers in any letter case), or nullptr.
  const std::string* header(std::string_view name) const;
  size_t headerCount(std::string_view name) const;
  const std::string* param(std::string_view name) const;
  // The client asked to close the connection after this request.
  bool wantsClose() const;
};

// The end of a request head at the start of `bytes` (the offset just past its empty line), or
// std::string_view::npos while it has not arrived whole.
size_t headEnd(std::string_view bytes);

struct ParsedHead {
  int refusal = 0;  // the status to answer when the head cannot be served (400, 501, 505)
  HttpRequest request;
};
// Reads a whole head (request line, header lines, empty line).
ParsedHead parseHead(std::string_view head);

// Takes the body that follows a head from the bytes as they arrive.
class BodyReader {
 public:
  enum class State { More, Done, TooLarge, Bad };

  BodyReader(const HttpRequest& head, size_t limit);
  // Takes what it can from the front of `in` (leaving what follows the body) and adds the
  // body's bytes to `body`. TooLarge as soon as the body is known to pass the limit.
  State take(std::string& in, std::string& body);
  bool expectsBody() const { return chunked_ || remaining_ > 0; }

 private:
  enum class Part { Size, Data, DataEnd, Trailer, Done };
  State takeChunked(std::string& in, std::string& body);

  bool chunked_;
  uint64_t remaining_;  // of the declared length, or of the current chunk
  size_t limit_;
  size_t trailerBytes_ = 0;
  Part part_ = Part::Size;
};

// Writes an answer that is streamed: false once the peer is gone.
class StreamSink {
 public:
  virtual ~StreamSink() = default;
  virtual bool write(std::string_view data) = 0;
  // True once the peer has closed its end (checked without waiting).
  virtual bool peerGone() = 0;
};

struct HttpResponse {
  int status = 200;
  HeaderList headers;
  std::string body;
  // In place of `body`: bytes that stay where they are while the server runs (a page file in
  // memory), sent from there rather than copied for every answer.
  std::string_view sharedBody;
  // A body of unknown length, sent in chunks: called again and again until it answers false
  // (done, or the sink failed); `streamEnded` then runs once.
  std::function<bool(StreamSink&)> stream;
  std::function<void()> streamEnded;
  // Asks the stream to end now, from another thread: a newer stream has taken its place.
  std::function<void()> stopStream;

  void setHeader(std::string name, std::string value);
  void setContent(std::string content, std::string type);
  void setSharedContent(std::string_view content, std::string type);
  std::string_view content() const { return sharedBody.empty() ? body : sharedBody; }
};

std::string_view reasonPhrase(int status);
// The status line and headers of `response`, with its framing and connection headers.
std::string encodeHead(const HttpResponse& response, bool close);
// A whole short answer with the status's text as its body that closes the connection.
std::string encodeRefusal(int status);

}  // namespace vm::shell
