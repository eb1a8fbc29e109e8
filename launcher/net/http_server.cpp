#include "launcher/net/http_server.h"

#include <algorithm>
#include <optional>
#include <vector>

#include "launcher/base/text.h"
#include "launcher/net/socket.h"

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
  enum class Phase { Head, Body, Answering, Closing };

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

  // The answer to send: its head and an owned body are copied, a shared body is sent from
  // where it lies.
  void queue(const HttpResponse& response, bool close, Clock::time_point until) {
    out = encodeHead(response, close);
    sent = 0;
    outBody = {};
    if (request.method != "HEAD") {
      if (response.sharedBody.empty())
        out += response.body;
      else
        outBody = response.sharedBody;
    }
    closeWhenSent = close;
    phase = Phase::Answering;
    deadline = until;
  }
  size_t unsent() const { return out.size() - sent + outBody.size(); }
  // Sends what the socket takes now; false once the peer is gone.
  bool sendNow() {
    std::string_view rest = std::string_view(out).substr(sent);
    const bool ok = net::sendNow(fd, rest);
    sent = out.size() - rest.size();
    return ok && (!rest.empty() || net::sendNow(fd, outBody));
  }
  // Sends the rest, waiting at most `stall` whenever the peer takes nothing.
  bool sendAll(std::chrono::milliseconds stall) {
    return net::sendAll(fd, std::string_view(out).substr(sent), stall) &&
           net::sendAll(fd, outBody, stall);
  }

  net::Socket fd;
  Phase phase = Phase::Head;
  Clock::time_point deadline;
  std::string in;
  bool peerDone = false;
  size_t dropped = 0;
  bool sentContinue = false;
  bool trusted = false;  // it has carried a request with the token
  HttpRequest request;
  Admission admission;
  std::optional<BodyReader> body;
  std::string out;  // the answer's head, and its body when that is not shared
  size_t sent = 0;  // of `out`
  std::string_view outBody;
  bool closeWhenSent = false;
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
  if (!reader_.start([this] { readLoop(); })) {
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
  }
  waker_.wake();
  (void)reader_.waitUntil(TaskGroup::Deadline::max());
  std::lock_guard lock(mu_);
  handed_.clear();
}

void HttpServer::readLoop() {
  using Phase = Connection::Phase;
  Reading reading;  // oldest first
  std::list<Owned> handed;
  Clock::time_point acceptAgain{};
  std::vector<net::Watch> watched;
  for (;;) {
    {
      std::lock_guard lock(mu_);
      handed.splice(handed.end(), handed_);
      if (stopping_) break;
    }
    for (Owned& c : handed) {
      send(c);
      if (c) take(reading, std::move(c));
    }
    handed.clear();

    const auto now = Clock::now();
    const bool accepting = now >= acceptAgain;
    auto next = accepting ? Clock::time_point::max() : acceptAgain;
    watched.assign({{waker_.readEnd()}, {accepting ? listener_ : net::kNoSocket}});
    for (const Owned& c : reading) {
      watched.push_back({c->fd, c->phase == Phase::Answering});
      next = std::min(next, c->deadline);
    }
    const auto timeout = next == Clock::time_point::max()
                             ? std::chrono::milliseconds(-1)
                             : std::max(std::chrono::milliseconds(0),
                                        std::chrono::ceil<std::chrono::milliseconds>(next - now));
    if (!net::waitReady(watched, timeout)) {
      // More to watch than the descriptor limit now allows, or no memory for it: a connection
      // goes, and the next turn comes a little later rather than at once.
      (void)makeRoom(reading, true);
      std::this_thread::sleep_for(kAcceptPause);
      continue;
    }
    if (watched[0].ready) waker_.drain();
    size_t i = 2;
    for (Owned& c : reading) {
      if (!watched[i++].ready) continue;
      if (c->phase == Phase::Answering)
        send(c);
      else
        c->readSome();
      if (c) advance(c);
    }
    const auto later = Clock::now();
    for (Owned& c : reading)
      if (c && later >= c->deadline) expire(c);
    reading.remove(nullptr);
    if (accepting && watched[1].ready) acceptSome(reading, acceptAgain);
  }
  // What is ready to go gets what the socket takes now; then every connection closes.
  for (Owned& c : handed) (void)c->sendNow();
  for (Owned& c : reading)
    if (c->phase == Phase::Answering) (void)c->sendNow();
  handed.clear();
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
        // A stranger's connection makes room for the newcomer.
        if (makeRoom(reading, false)) continue;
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
  // With every place taken by the token's connections, a stranger's newcomer is the one to go.
  if (reading.size() >= limits_.reading && !makeRoom(reading, c->trusted)) return;
  reading.push_back(std::move(c));
}

bool HttpServer::makeRoom(Reading& reading, bool trusted) {
  auto it =
      std::find_if(reading.begin(), reading.end(), [](const Owned& c) { return c && !c->trusted; });
  if (it == reading.end()) {
    if (!trusted || reading.empty()) return false;
    it = reading.begin();
  }
  reading.erase(it);
  return true;
}

void HttpServer::advance(Owned& c) {
  // One after the other: the next request is taken only once the answer before it is out.
  while (c && c->phase != Connection::Phase::Answering && readRequest(c)) dispatch(c);
}

bool HttpServer::readRequest(Owned& c) {
  using Phase = Connection::Phase;
  using State = BodyReader::State;
  Connection& k = *c;
  if (k.phase == Phase::Closing) {
    if (k.peerDone || k.dropped > kLingerBytes) c.reset();
    return false;
  }
  if (k.phase == Phase::Head) {
    // Empty lines before a request line are allowed and mean nothing.
    k.in.erase(0, std::min(k.in.find_first_not_of("\r\n"), k.in.size()));
    const size_t end = headEnd(k.in);
    if (end == std::string::npos || end > limits_.headBytes) {
      if (k.in.size() > limits_.headBytes)
        refuse(c, 431);
      else if (k.peerDone)
        c.reset();
      return false;
    }
    ParsedHead parsed = parseHead(std::string_view(k.in).substr(0, end));
    k.in.erase(0, end);
    if (parsed.refusal) return refuse(c, parsed.refusal), false;
    k.request = std::move(parsed.request);
    k.admission = gate_(k.request);
    if (k.admission.refusal) return refuse(c, k.admission.refusal), false;
    k.trusted = k.trusted || k.admission.lane == Lane::Trusted || k.admission.lane == Lane::Stream;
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
      return false;
    case State::TooLarge:
      return refuse(c, 413), false;
    case State::Bad:
      return refuse(c, 400), false;
    case State::Done:
      return true;
  }
  return false;
}

void HttpServer::expire(Owned& c) {
  using Phase = Connection::Phase;
  // Silence between requests, or a peer that takes no answer, ends a connection without a
  // word; half a request gets 408.
  if (c->phase == Phase::Closing || c->phase == Phase::Answering ||
      (c->phase == Phase::Head && c->in.empty()))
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
  c->out = std::string();
}

void HttpServer::refuse(Owned& c, int status) {
  closeAfter(c, encodeRefusal(status));
}

bool HttpServer::closesAfter(const Connection& c, const HttpResponse& response) const {
  return !limits_.keepAlive || c.request.wantsClose() || c.peerDone ||
         static_cast<bool>(response.stream);
}

void HttpServer::dispatch(Owned& c) {
  const Lane lane = c->admission.lane;
  if (lane == Lane::Inline) {
    HttpResponse response;
    runHandler(c->request, response);
    c->queue(response, closesAfter(*c, response), Clock::now() + limits_.answerStall);
    return send(c);
  }
  const auto at = static_cast<size_t>(lane);
  const net::Socket fd = c->fd;
  bool room = false;
  std::function<void()> replaced;
  {
    std::lock_guard lock(mu_);
    if (lane == Lane::Stream) {
      // Streams that were replaced end at once; until they have, they count against a second
      // budget as large, so that the threads stay bounded even when one does not.
      room = busy_[at] < 2 * limits_.streams;
      const auto live = [](const StreamSlot& s) { return !s.replaced; };
      if (room && static_cast<size_t>(std::count_if(streams_.begin(), streams_.end(), live)) >=
                      limits_.streams) {
        StreamSlot& oldest = *std::find_if(streams_.begin(), streams_.end(), live);
        oldest.replaced = true;
        net::shutDown(oldest.fd, true);
        replaced = oldest.stop;
      }
      if (room) streams_.push_back({fd, {}});
    } else {
      room = busy_[at] < (lane == Lane::Trusted ? limits_.trustedWorkers : limits_.openWorkers);
    }
    if (room) {
      ++busy_[at];
      answering_.insert(fd);
    }
  }
  if (replaced) replaced();
  if (!room) return refuse(c, 503);
  // The worker owns the connection from its first line on; a worker that cannot start leaves
  // it here, to be refused.
  Connection* raw = c.release();
  if (workers_.start([this, raw] { answer(Owned(raw)); })) return;
  c.reset(raw);
  {
    std::lock_guard lock(mu_);
    release(lane, fd);
  }
  refuse(c, 503);
}

void HttpServer::send(Owned& c) {
  const size_t before = c->unsent();
  if (!c->sendNow()) return c.reset();
  if (c->unsent() > 0) {
    if (c->unsent() < before) c->deadline = Clock::now() + limits_.answerStall;
    return;
  }
  if (c->closeWhenSent) return closeAfter(c, {});
  c->out = std::string();
  c->awaitNext(Clock::now() + limits_.headTime);
}

void HttpServer::answer(Owned c) {
  HttpResponse response;
  runHandler(c->request, response);
  const Lane lane = c->admission.lane;
  if (response.stream) {
    bool replaced = false;
    {
      std::lock_guard lock(mu_);
      for (StreamSlot& s : streams_)
        if (s.fd == c->fd) {
          replaced = s.replaced;
          s.stop = response.stopStream;
        }
    }
    // Replaced before it began: it ends at its first turn.
    if (replaced && response.stopStream) response.stopStream();
    (void)writeStream(*c, response);
    std::lock_guard lock(mu_);
    release(lane, c->fd);
    return;
  }
  c->queue(response, closesAfter(*c, response), Clock::now() + limits_.answerStall);
  {
    std::lock_guard lock(mu_);
    if (!stopping_) {
      release(lane, c->fd);
      handed_.push_back(std::move(c));
      waker_.wake();
      return;
    }
  }
  // The reading thread has stopped: the answer goes out from here, cut at the stop's deadline.
  (void)c->sendAll(limits_.answerStall);
  std::lock_guard lock(mu_);
  release(lane, c->fd);
}

void HttpServer::release(Lane lane, net::Socket fd) {
  --busy_[static_cast<size_t>(lane)];
  answering_.erase(fd);
  streams_.remove_if([fd](const StreamSlot& s) { return s.fd == fd; });
}

bool HttpServer::writeStream(Connection& c, HttpResponse& response) {
  std::string out = encodeHead(response, true);
  bool written = net::sendAll(c.fd, out, limits_.streamStall);
  if (written && c.request.method != "HEAD") {
    ChunkSink sink(c.fd, limits_.streamStall);
    while (response.stream(sink)) {
    }
    written = sink.ok() && net::sendAll(c.fd, "0\r\n\r\n", limits_.streamStall);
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
