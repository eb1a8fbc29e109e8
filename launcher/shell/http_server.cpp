#include "launcher/shell/http_server.h"

#include <algorithm>
#include <optional>
#include <system_error>
#include <vector>

#include "launcher/base/socket.h"
#include "launcher/base/text.h"

namespace vm::shell {

namespace {

using Clock = std::chrono::steady_clock;

// Per connection and turn, so that one fast sender cannot starve the others.
constexpr size_t kReadPerTurn = 256 << 10;
constexpr int kAcceptPerTurn = 64;
// After a final answer the rest of the request is read and dropped (a while, and a few MiB at
// most, which costs no memory), so that a client still sending a body a little too large
// finishes and reads the answer instead of running into a reset.
constexpr auto kLinger = std::chrono::seconds(2);
constexpr size_t kLingerBytes = 4 << 20;
// With no descriptor to spare and none to take back, accepting waits this long, not spinning.
constexpr auto kAcceptPause = std::chrono::milliseconds(100);

// The chunks of a streamed answer.
class ChunkSink : public StreamSink {
 public:
  ChunkSink(net::Socket fd, std::chrono::milliseconds stall) : fd_(fd), stall_(stall) {}
  bool write(std::string_view data) override {
    if (!ok_ || data.empty()) return ok_;
    char size[24];
    const int n = std::snprintf(size, sizeof size, "%zx\r\n", data.size());
    std::string chunk(size, static_cast<size_t>(n));
    chunk.append(data);
    chunk += "\r\n";
    return ok_ = net::sendAll(fd_, chunk, stall_);
  }
  bool peerGone() override { return net::peerGone(fd_); }
  bool ok() const { return ok_; }

 private:
  net::Socket fd_;
  std::chrono::milliseconds stall_;
  bool ok_ = true;
};

}  // namespace

struct HttpServer::Connection {
  enum class Phase { Head, Body, Closing };

  explicit Connection(net::Socket socket) : fd(socket) {}
  ~Connection() { net::closeSocket(fd); }
  Connection(const Connection&) = delete;
  Connection& operator=(const Connection&) = delete;

  // Takes what has arrived (dropped while closing); notes when the peer has closed its end.
  void readSome() {
    if (phase == Phase::Closing)
      dropped += net::readAvailable(fd, nullptr, kReadPerTurn, peerDone);
    else
      (void)net::readAvailable(fd, &in, kReadPerTurn, peerDone);
  }

  // After an answer on a connection kept alive: its next request may come until `until`.
  void awaitNext(Clock::time_point until) {
    phase = Phase::Head;
    deadline = until;
    request = {};
    admission = {};
    body.reset();
    sentContinue = false;
  }

  net::Socket fd;
  Phase phase = Phase::Head;
  Clock::time_point deadline;
  std::string in;
  bool peerDone = false;
  size_t dropped = 0;
  bool sentContinue = false;
  HttpRequest request;
  Admission admission;
  std::optional<BodyReader> body;
};

HttpServer::HttpServer(Gate gate, Handler handler, ServerLimits limits)
    : gate_(std::move(gate)), handler_(std::move(handler)), limits_(limits) {}

HttpServer::~HttpServer() {
  stopReading();
}

Result<int> HttpServer::start(int port) {
  auto listening = net::listenLoopback(port);
  if (!listening) return listening.error();
  listener_ = listening->fd;
  const std::string where = "127.0.0.1:" + std::to_string(listening->port);
  if (!waker_.open()) {
    net::closeSocket(listener_);
    return makeError("cannot serve " + where + ": no pipe");
  }
  try {
    reader_ = std::thread([this] { readLoop(); });
  } catch (const std::system_error&) {
    net::closeSocket(listener_);
    return makeError("cannot serve " + where + ": no thread");
  }
  return listening->port;
}

bool HttpServer::stop(TaskGroup::Deadline deadline) {
  stopReading();
  if (workers_.waitUntil(deadline)) return true;
  // What still writes past the deadline writes to a peer that takes nothing, or carries a call
  // that outlives the quit: its connection goes, so that a stalled write ends now.
  std::lock_guard lock(mu_);
  for (net::Socket fd : answering_) net::shutDown(fd, true);
  return false;
}

void HttpServer::stopReading() {
  {
    std::lock_guard lock(mu_);
    stopping_ = true;
    kept_.clear();
  }
  waker_.wake();
  if (reader_.joinable()) reader_.join();
}

void HttpServer::readLoop() {
  Reading reading;  // oldest first
  Clock::time_point acceptAgain{};
  std::vector<net::Watch> watched;
  for (;;) {
    std::list<Owned> kept;
    {
      std::lock_guard lock(mu_);
      if (stopping_) break;
      kept.splice(kept.end(), kept_);
    }
    for (Owned& c : kept) {
      c->awaitNext(Clock::now() + limits_.headTime);
      take(reading, std::move(c));
    }

    const auto now = Clock::now();
    const bool accepting = now >= acceptAgain;
    auto next = accepting ? Clock::time_point::max() : acceptAgain;
    watched.assign({{waker_.readEnd()}, {accepting ? listener_ : net::kNoSocket}});
    for (const Owned& c : reading) {
      watched.push_back({c->fd});
      next = std::min(next, c->deadline);
    }
    const auto timeout = next == Clock::time_point::max()
                             ? std::chrono::milliseconds(-1)
                             : std::max(std::chrono::milliseconds(0),
                                        std::chrono::ceil<std::chrono::milliseconds>(next - now));
    if (!net::waitReadable(watched, timeout)) {
      // More to watch than the descriptor limit now allows, or no memory for it: the oldest
      // connection goes, and the next turn comes a little later rather than at once.
      if (!reading.empty()) reading.pop_front();
      std::this_thread::sleep_for(kAcceptPause);
      continue;
    }
    if (watched[0].readable) waker_.drain();
    size_t i = 2;
    for (Owned& c : reading)
      if (watched[i++].readable) {
        c->readSome();
        advance(c);
      }
    const auto later = Clock::now();
    for (Owned& c : reading)
      if (c && later >= c->deadline) expire(c);
    reading.remove(nullptr);
    if (accepting && watched[1].readable) acceptSome(reading, acceptAgain);
  }
  reading.clear();
  net::closeSocket(listener_);
}

void HttpServer::acceptSome(Reading& reading, Clock::time_point& acceptAgain) {
  for (int n = 0; n < kAcceptPerTurn; ++n) {
    net::Socket fd = net::kNoSocket;
    switch (net::acceptOne(listener_, fd)) {
      case net::Accept::Taken:
        break;
      case net::Accept::NoneWaiting:
        return;
      case net::Accept::NoDescriptor:
        // The oldest waiting connection makes room for the newcomer.
        if (!reading.empty()) {
          reading.pop_front();
          continue;
        }
        [[fallthrough]];
      case net::Accept::Failed:
        acceptAgain = Clock::now() + kAcceptPause;
        return;
    }
    auto c = std::make_unique<Connection>(fd);
    c->deadline = Clock::now() + limits_.headTime;
    // A client sends its request right after it connects: most often it is here already.
    c->readSome();
    take(reading, std::move(c));
  }
}

void HttpServer::take(Reading& reading, Owned c) {
  advance(c);
  if (!c) return;
  if (reading.size() >= limits_.reading) reading.pop_front();
  reading.push_back(std::move(c));
}

void HttpServer::advance(Owned& c) {
  using Phase = Connection::Phase;
  using State = BodyReader::State;
  Connection& k = *c;
  if (k.phase == Phase::Closing) {
    if (k.peerDone || k.dropped > kLingerBytes) c.reset();
    return;
  }
  if (k.phase == Phase::Head) {
    // Empty lines before a request line are allowed and mean nothing.
    k.in.erase(0, std::min(k.in.find_first_not_of("\r\n"), k.in.size()));
    const size_t end = headEnd(k.in);
    if (end == std::string::npos || end > limits_.headBytes) {
      if (k.in.size() > limits_.headBytes) return refuse(c, 431);
      if (k.peerDone) c.reset();
      return;
    }
    ParsedHead parsed = parseHead(std::string_view(k.in).substr(0, end));
    k.in.erase(0, end);
    if (parsed.refusal) return refuse(c, parsed.refusal);
    k.request = std::move(parsed.request);
    k.admission = gate_(k.request);
    if (k.admission.refusal) return refuse(c, k.admission.refusal);
    k.body.emplace(k.request, k.admission.bodyLimit);
    k.phase = Phase::Body;
    k.deadline = Clock::now() + limits_.bodyTime;
  }
  const bool first = k.request.body.empty() && !k.sentContinue;
  const State state = k.body->take(k.in, k.request.body);
  if (state == State::More && first) {
    // A client that waits for leave to send its body gets it only now that the head passed.
    const std::string* expect = k.request.header("Expect");
    if (expect && text::equalFoldASCII(*expect, "100-continue")) {
      std::string_view go = "HTTP/1.1 100 Continue\r\n\r\n";
      (void)net::sendNow(k.fd, go);
      k.sentContinue = true;
    }
  }
  switch (state) {
    case State::More:
      if (k.peerDone) c.reset();
      return;
    case State::TooLarge:
      return refuse(c, 413);
    case State::Bad:
      return refuse(c, 400);
    case State::Done:
      return dispatch(c);
  }
}

void HttpServer::expire(Owned& c) {
  using Phase = Connection::Phase;
  // Silence between requests ends a connection without a word; half a request gets 408.
  if (c->phase == Phase::Closing || (c->phase == Phase::Head && c->in.empty()))
    c.reset();
  else
    refuse(c, 408);
}

void HttpServer::closeAfter(Owned& c, std::string_view answer) {
  (void)net::sendNow(c->fd, answer);
  net::shutDown(c->fd, false);
  if (c->peerDone) return c.reset();
  c->phase = Connection::Phase::Closing;
  c->deadline = Clock::now() + kLinger;
  c->in = std::string();
  c->request = {};
  c->body.reset();
}

void HttpServer::refuse(Owned& c, int status) {
  closeAfter(c, encodeRefusal(status));
}

void HttpServer::dispatch(Owned& c) {
  if (limits_.answerInline) {
    HttpResponse response;
    runHandler(c->request, response);
    std::string out = encodeHead(response, true);
    if (c->request.method != "HEAD") out += response.body;
    return closeAfter(c, out);
  }
  const auto lane = static_cast<size_t>(c->admission.lane);
  const size_t budget =
      c->admission.lane == Lane::Trusted ? limits_.trustedWorkers : limits_.openWorkers;
  const net::Socket fd = c->fd;
  bool room = false;
  {
    std::lock_guard lock(mu_);
    room = busy_[lane] < budget;
    if (room) {
      ++busy_[lane];
      answering_.insert(fd);
    }
  }
  if (!room) return refuse(c, 503);
  // The worker owns the connection from its first line on; a worker that cannot start leaves
  // it here, to be refused.
  Connection* raw = c.release();
  if (workers_.start([this, raw] { answer(Owned(raw)); })) return;
  c.reset(raw);
  {
    std::lock_guard lock(mu_);
    --busy_[lane];
    answering_.erase(fd);
  }
  refuse(c, 503);
}

void HttpServer::answer(Owned c) {
  HttpResponse response;
  runHandler(c->request, response);
  const bool close = !limits_.keepAlive || c->request.wantsClose() || c->peerDone ||
                     static_cast<bool>(response.stream);
  const bool written = writeAnswer(*c, response, close);
  std::lock_guard lock(mu_);
  --busy_[static_cast<size_t>(c->admission.lane)];
  answering_.erase(c->fd);
  if (written && !close && !stopping_) {
    kept_.push_back(std::move(c));
    waker_.wake();
  }
}

bool HttpServer::writeAnswer(Connection& c, HttpResponse& response, bool close) {
  const bool headOnly = c.request.method == "HEAD";
  std::string out = encodeHead(response, close);
  if (!response.stream) {
    if (!headOnly) out += response.body;
    return net::sendAll(c.fd, out, limits_.stallTime);
  }
  bool written = net::sendAll(c.fd, out, limits_.stallTime);
  if (written && !headOnly) {
    ChunkSink sink(c.fd, limits_.stallTime);
    while (response.stream(sink)) {
    }
    written = sink.ok() && net::sendAll(c.fd, "0\r\n\r\n", limits_.stallTime);
  }
  if (response.streamEnded) response.streamEnded();
  return written;
}

void HttpServer::runHandler(const HttpRequest& request, HttpResponse& response) {
  try {
    handler_(request, response);
  } catch (...) {
    response = HttpResponse();
    response.status = 500;
  }
}

}  // namespace vm::shell
