#include "launcher/net/http_client.h"

#include <curl/curl.h>

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <optional>

#include "launcher/base/text.h"
#include "launcher/net/socket.h"

namespace vm::http {

namespace {

using Clock = std::chrono::steady_clock;

// The pending buffer holds what libcurl delivered beyond the current block; past this size the
// transfer pauses, so a slow reader never makes the client buffer a whole body.
constexpr size_t kHighWater = 512 * 1024;
// Room kept after a body of announced length, so a parser that reads a little past the end of
// its input (as the JSON parser does) can use the buffer without a padded copy.
constexpr size_t kBodySlack = 64;

}  // namespace

struct Client::Impl {
  ClientOptions options;
  CURLM* multi = nullptr;
  CURL* easy = nullptr;
  curl_slist* headers = nullptr;
  char errbuf[CURL_ERROR_SIZE] = {};

  // State of the response in progress.
  bool active = false;
  bool headersDone = false;
  bool done = false;
  bool paused = false;
  bool stopped = false;  // the stop signal ended the transfer
  // The last byte that arrived, or the last idle call, whichever came later.
  Clock::time_point quietSince{};
  CURLcode result = CURLE_OK;
  std::vector<std::pair<std::string, std::string>> responseHeaders;
  // Bytes delivered and not yet handed on: pending[consumed..]. Handing on moves the offset
  // instead of erasing at the front, so the bytes are not shifted after every block.
  std::string pending;
  size_t consumed = 0;
  // While a block is read with nothing buffered, curl's bytes go straight to its sink (up to
  // directWant of them) instead of through `pending`: each byte is copied once less.
  const Sink* direct = nullptr;
  size_t directWant = 0;
  size_t directTaken = 0;
  std::optional<std::string> directError;
  std::string requestBody;
  // The connections libcurl opened through this client and has not closed yet.
  std::vector<curl_socket_t> sockets;

  explicit Impl(ClientOptions o) : options(o) {
    multi = curl_multi_init();
    easy = curl_easy_init();
    curl_multi_setopt(multi, CURLMOPT_MAXCONNECTS, options.maxIdleConnections);
  }

  ~Impl() {
    finish();
    if (headers) curl_slist_free_all(headers);
    curl_easy_cleanup(easy);
    curl_multi_cleanup(multi);
  }

  // libcurl opens its sockets without close-on-exec; a process started during a transfer must
  // not inherit the connection.
  static curl_socket_t openSocket(void* self, curlsocktype, curl_sockaddr* address) {
    const auto fd = static_cast<curl_socket_t>(
        net::openPrivateSocket(address->family, address->socktype, address->protocol));
    if (fd != CURL_SOCKET_BAD) static_cast<Impl*>(self)->sockets.push_back(fd);
    return fd;
  }
  static int closeSocket(void* self, curl_socket_t fd) {
    auto& open = static_cast<Impl*>(self)->sockets;
    open.erase(std::remove(open.begin(), open.end(), fd), open.end());
    net::Socket s = fd;
    net::closeSocket(s);
    return 0;
  }

  static size_t onHeader(char* data, size_t size, size_t count, void* self) {
    auto* impl = static_cast<Impl*>(self);
    impl->quietSince = Clock::now();
    std::string_view line(data, size * count);
    if (line.starts_with("HTTP/")) {
      impl->responseHeaders.clear();  // a new response (after 1xx) starts
    } else if (line == "\r\n" || line == "\n") {
      long code = 0;
      curl_easy_getinfo(impl->easy, CURLINFO_RESPONSE_CODE, &code);
      // A redirect that libcurl follows is not the answer: its headers are not ours to report.
      const bool followed = code >= 300 && code < 400 && impl->hasHeader("Location");
      if (code >= 200 && !followed) impl->headersDone = true;
    } else if (auto colon = line.find(':'); colon != std::string_view::npos) {
      auto value = line.substr(colon + 1);
      while (!value.empty() && (value.front() == ' ' || value.front() == '\t'))
        value.remove_prefix(1);
      while (!value.empty() &&
             (value.back() == '\r' || value.back() == '\n' || value.back() == ' '))
        value.remove_suffix(1);
      impl->responseHeaders.emplace_back(std::string(line.substr(0, colon)), std::string(value));
    }
    return size * count;
  }

  static size_t onBody(char* data, size_t size, size_t count, void* self) {
    auto* impl = static_cast<Impl*>(self);
    impl->quietSince = Clock::now();
    impl->headersDone = true;
    size_t n = size * count;
    if (impl->direct && impl->directWant > 0 && impl->buffered() == 0) {
      const size_t take = std::min(impl->directWant, n);
      if (auto r = (*impl->direct)(data, take); !r) {
        impl->directError = r.error().message;
        return 0;  // ends the transfer: nothing more reaches the sink
      }
      impl->directWant -= take;
      impl->directTaken += take;
      data += take;
      n -= take;
      // Only the rest is buffered; a chunk partly taken cannot be paused (curl would hand all
      // of it again).
      if (n == 0) return size * count;
      impl->pending.append(data, n);
      return size * count;
    }
    if (impl->buffered() >= kHighWater) {
      impl->paused = true;
      return CURL_WRITEFUNC_PAUSE;
    }
    // The handed-on front is dropped only once it outweighs what is left, so each byte moves
    // at most once more on average.
    if (impl->consumed > impl->buffered()) {
      impl->pending.erase(0, impl->consumed);
      impl->consumed = 0;
    }
    impl->pending.append(data, n);
    return size * count;
  }

  size_t buffered() const { return pending.size() - consumed; }
  void consume(size_t n) {
    consumed += n;
    if (consumed == pending.size()) {
      pending.clear();
      consumed = 0;
    }
  }

  bool hasHeader(std::string_view name) const {
    for (const auto& [k, v] : responseHeaders)
      if (text::equalFoldASCII(k, name)) return true;
    return false;
  }

  void finish() {
    if (active) {
      curl_multi_remove_handle(multi, easy);
      active = false;
    }
    pending.clear();
    pending.shrink_to_fit();
    consumed = 0;
  }

  Result<void> start(const Request& r) {
    finish();
    curl_easy_reset(easy);
    if (headers) {
      curl_slist_free_all(headers);
      headers = nullptr;
    }
    headersDone = done = paused = stopped = false;
    quietSince = Clock::now();
    result = CURLE_OK;
    responseHeaders.clear();
    errbuf[0] = 0;

    bool hasAgent = false;
    for (const auto& [k, v] : r.headers) {
      if (text::equalFoldASCII(k, "User-Agent")) hasAgent = true;
      headers = curl_slist_append(headers, (k + ": " + v).c_str());
    }
    if (!hasAgent)
      headers = curl_slist_append(headers, (std::string("User-Agent: ") + kUserAgent).c_str());
    headers = curl_slist_append(headers, "Accept:");  // send only the headers asked for
    if (r.identityEncoding) headers = curl_slist_append(headers, "Accept-Encoding: identity");
    headers = curl_slist_append(headers, "Expect:");

    curl_easy_setopt(easy, CURLOPT_URL, requestUrl(r.url).c_str());  // libcurl keeps a copy
    curl_easy_setopt(easy, CURLOPT_HTTPHEADER, headers);
    curl_easy_setopt(easy, CURLOPT_NOSIGNAL, 1L);
    curl_easy_setopt(easy, CURLOPT_ERRORBUFFER, errbuf);
    curl_easy_setopt(easy, CURLOPT_OPENSOCKETFUNCTION, &Impl::openSocket);
    curl_easy_setopt(easy, CURLOPT_OPENSOCKETDATA, this);
    curl_easy_setopt(easy, CURLOPT_CLOSESOCKETFUNCTION, &Impl::closeSocket);
    curl_easy_setopt(easy, CURLOPT_CLOSESOCKETDATA, this);
    curl_easy_setopt(easy, CURLOPT_HEADERFUNCTION, &Impl::onHeader);
    curl_easy_setopt(easy, CURLOPT_HEADERDATA, this);
    curl_easy_setopt(easy, CURLOPT_WRITEFUNCTION, &Impl::onBody);
    curl_easy_setopt(easy, CURLOPT_WRITEDATA, this);
    curl_easy_setopt(easy, CURLOPT_CONNECTTIMEOUT_MS,
                     static_cast<long>(options.connectTimeout.count()));
    curl_easy_setopt(easy, CURLOPT_MAXAGE_CONN, options.maxIdleSeconds);
    curl_easy_setopt(easy, CURLOPT_BUFFERSIZE, 256L * 1024);
    curl_easy_setopt(easy, CURLOPT_PROTOCOLS_STR, "http,https");
    // Redirects are followed as a browser would (content hosts move http to https), only to
    // http and https addresses and at most 10 times.
    curl_easy_setopt(easy, CURLOPT_FOLLOWLOCATION, 1L);
    curl_easy_setopt(easy, CURLOPT_MAXREDIRS, 10L);
    curl_easy_setopt(easy, CURLOPT_REDIR_PROTOCOLS_STR, "http,https");
    if (options.noProxy) curl_easy_setopt(easy, CURLOPT_NOPROXY, "*");
    if (r.method == "POST") {
      requestBody = r.body;
      curl_easy_setopt(easy, CURLOPT_POST, 1L);
      curl_easy_setopt(easy, CURLOPT_POSTFIELDS, requestBody.data());
      curl_easy_setopt(easy, CURLOPT_POSTFIELDSIZE_LARGE,
                       static_cast<curl_off_t>(requestBody.size()));
    } else if (r.method != "GET") {
      curl_easy_setopt(easy, CURLOPT_CUSTOMREQUEST, r.method.c_str());
    }
    if (curl_multi_add_handle(multi, easy) != CURLM_OK) return makeError("cannot start request");
    active = true;
    return {};
  }

  // Runs the transfer until `ready()` holds, the transfer ends, or the deadline passes.
  // Returns false on timeout, and on a stop (then `stopped` is set); the wait below lasts at
  // most 100 ms, so a stop is seen that soon.
  template <class Ready>
  bool pump(Clock::time_point deadline, Ready ready) {
    for (;;) {
      if (stopRequested()) return false;
      if (ready() || done) return true;
      if (paused && buffered() < kHighWater) {
        paused = false;
        curl_easy_pause(easy, CURLPAUSE_CONT);
        if (ready() || done) return true;
      }
      int running = 0;
      curl_multi_perform(multi, &running);
      int queued = 0;
      while (CURLMsg* msg = curl_multi_info_read(multi, &queued)) {
        if (msg->msg == CURLMSG_DONE) {
          done = true;
          result = msg->data.result;
        }
      }
      if (ready() || done) return true;
      const auto now = Clock::now();
      if (now >= deadline) return false;
      if (options.onIdle && now - quietSince >= options.idleEvery) {
        quietSince = now;
        if (!options.onIdle()) {
          stopped = true;
          return false;
        }
      }
      const auto left =
          std::chrono::duration_cast<std::chrono::milliseconds>(deadline - now).count();
      const int wait = static_cast<int>(std::clamp<long long>(left, 1, 100));
      if (paused) {
        // Paused by our own back-pressure with a full buffer: the caller must drain first.
        if (buffered() >= kHighWater) return true;
      }
      // What arrived is acknowledged before the wait: a server that filled its send buffer
      // would otherwise wait for the system's delayed acknowledgement, which stalls an answer
      // now and then even on loopback.
      for (const curl_socket_t fd : sockets) net::acknowledgeNow(fd);
      curl_multi_poll(multi, nullptr, 0, wait, nullptr);
    }
  }

  bool stopRequested() {
    if (options.stop && options.stop->stopping()) stopped = true;
    return stopped;
  }

  std::string errorText() const {
    std::string text = errbuf[0] ? errbuf : curl_easy_strerror(result);
    while (!text.empty() && (text.back() == '\n')) text.pop_back();
    return text;
  }
};

namespace {

class CurlResponse : public Response {
 public:
  explicit CurlResponse(Client::Impl* impl) : impl_(impl) {}
  ~CurlResponse() override { impl_->finish(); }

  int status() const override {
    long code = 0;
    curl_easy_getinfo(impl_->easy, CURLINFO_RESPONSE_CODE, &code);
    return static_cast<int>(code);
  }

  std::optional<std::string> header(std::string_view name) const override {
    std::optional<std::string> found;
    for (const auto& [k, v] : impl_->responseHeaders)
      if (text::equalFoldASCII(k, name)) found = v;
    return found;
  }

  Block readBlock(size_t max, std::chrono::milliseconds limit, const Sink& sink) override {
    Block block;
    const auto deadline = Clock::now() + limit;
    size_t want = max;
    for (;;) {
      // Checked before what is buffered too: a stopped transfer hands nothing more on.
      if (impl_->stopRequested()) {
        impl_->finish();
        block.end = Block::End::Error;
        block.error = "stopped";
        return block;
      }
      if (impl_->buffered() > 0 && want > 0) {
        const size_t take = std::min(want, impl_->buffered());
        if (auto r = sink(impl_->pending.data() + impl_->consumed, take); !r) {
          impl_->finish();
          block.end = Block::End::Error;
          block.error = r.error().message;
          return block;
        }
        impl_->consume(take);
        block.n += static_cast<int64_t>(take);
        want -= take;
      }
      if (want == 0) {
        block.end = Block::End::Full;
        return block;
      }
      if (impl_->done && impl_->buffered() == 0) {
        if (impl_->result == CURLE_OK) {
          block.end = Block::End::EndOfStream;
        } else {
          block.end = Block::End::Error;
          block.error = impl_->errorText();
        }
        impl_->finish();
        return block;
      }
      // Nothing is buffered here (the bytes above went first), so the sink may take curl's
      // bytes directly.
      impl_->direct = &sink;
      impl_->directWant = want;
      impl_->directTaken = 0;
      impl_->directError.reset();
      const bool inTime = impl_->pump(deadline, [&] {
        return impl_->directWant == 0 || impl_->buffered() >= impl_->directWant;
      });
      impl_->direct = nullptr;
      block.n += static_cast<int64_t>(impl_->directTaken);
      want -= impl_->directTaken;
      if (impl_->directError) {
        impl_->finish();
        block.end = Block::End::Error;
        block.error = *impl_->directError;
        return block;
      }
      if (want == 0) {
        block.end = Block::End::Full;
        return block;
      }
      if (!inTime && !impl_->stopped && impl_->buffered() == 0) {
        impl_->finish();  // abort: nothing more reaches the sink
        block.end = Block::End::Timeout;
        return block;
      }
    }
  }

 private:
  Client::Impl* impl_;
};

}  // namespace

Client::Client(ClientOptions options) : impl_(std::make_unique<Impl>(options)) {}
Client::~Client() = default;

Result<std::unique_ptr<Response>> Client::open(const Request& request) {
  if (auto r = impl_->start(request); !r) return r.error();
  const auto deadline = Clock::now() + impl_->options.headerTimeout;
  const bool inTime = impl_->pump(deadline, [&] { return impl_->headersDone; });
  if (!inTime) {
    impl_->finish();
    if (impl_->stopped) return makeError(request.url + ": stopped");
    return makeError(request.url + ": timeout awaiting response headers");
  }
  if (impl_->done && impl_->result != CURLE_OK && !impl_->headersDone) {
    std::string err = impl_->errorText();
    impl_->finish();
    return makeError(err);
  }
  return std::unique_ptr<Response>(std::make_unique<CurlResponse>(impl_.get()));
}

Result<WholeResponse> Client::fetch(const Request& request, size_t maxBody,
                                    std::chrono::milliseconds stallLimit) {
  auto opened = open(request);
  if (!opened) return opened.error();
  WholeResponse whole;
  whole.status = (*opened)->status();
  Body body = readBody(**opened, {maxBody, stallLimit});
  if (!body.complete()) return makeError(body.reason(request.url));
  whole.body = std::move(body.text);
  return whole;
}

std::optional<uint64_t> announcedLength(const Response& response) {
  const auto length = response.header("Content-Length");
  if (!length) return std::nullopt;
  char* end = nullptr;
  const unsigned long long n = std::strtoull(length->c_str(), &end, 10);
  if (end == length->c_str() || *end != 0) return std::nullopt;
  return static_cast<uint64_t>(n);
}

Body readBody(Response& response, const BodyLimits& limits) {
  std::string text;
  // A body of announced length is read into one buffer of its size, so a large one is never
  // held twice while its buffer grows.
  if (const auto n = announcedLength(response); n && *n <= limits.maxBytes)
    text.reserve(static_cast<size_t>(*n) + kBodySlack);
  Body body = streamBody(response, limits, [&](const char* data, size_t size) -> Result<void> {
    text.append(data, size);
    return {};
  });
  body.text = std::move(text);
  return body;
}

Body streamBody(Response& response, const BodyLimits& limits, const Sink& out) {
  constexpr size_t kBlock = 256 * 1024;
  const size_t blockSize = std::clamp<size_t>(limits.maxBytes, 1, kBlock);
  Body body;
  size_t received = 0;
  bool tooLarge = false;
  const Sink sink = [&](const char* data, size_t size) -> Result<void> {
    if (received + size > limits.maxBytes) {
      tooLarge = true;
      return makeError("response body too large");
    }
    received += size;
    return out(data, size);
  };
  const bool overall = limits.totalLimit != std::chrono::milliseconds::max();
  const auto deadline = overall ? Clock::now() + limits.totalLimit : Clock::time_point::max();
  for (;;) {
    auto limit = limits.blockLimit;
    if (overall) {
      const auto left =
          std::chrono::duration_cast<std::chrono::milliseconds>(deadline - Clock::now());
      if (left.count() <= 0) {
        body.end = Body::End::Timeout;
        return body;
      }
      limit = std::min(limit, left);
    }
    const Block block = response.readBlock(blockSize, limit, sink);
    switch (block.end) {
      case Block::End::Full:
        continue;
      case Block::End::EndOfStream:
        return body;
      case Block::End::Timeout:
        body.end = Body::End::Timeout;
        return body;
      case Block::End::Error:
        body.end = tooLarge ? Body::End::TooLarge : Body::End::Error;
        body.error = block.error;
        return body;
    }
  }
}

std::string Body::reason(std::string_view url) const {
  switch (end) {
    case End::Complete:
      return {};
    case End::TooLarge:
      return "response body too large";
    case End::Timeout:
      return std::string(url) + ": timeout reading body";
    case End::Error:
      break;
  }
  return error;
}

}  // namespace vm::http
