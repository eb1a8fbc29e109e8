#pragma once
// The HTTP/1.1 server of the launcher's loopback ports, built so that a local stranger can
// cost it only a bounded amount:
// - One thread reads every connection's request, head and body, without blocking, each within
//   a deadline. A connection that idles or trickles costs a descriptor and a buffer for a few
//   seconds, never a thread. Past `reading` connections (or when descriptors run out) the
//   oldest one that has never carried a request with the token gives way, so a stranger's
//   churn cannot close the page's kept-alive connections.
// - The gate decides from the head alone, before a byte of the body is taken. A refusal is
//   answered on the reading thread and the connection closed; an admitted request brings its
//   lane and the body limit of its route, checked as the body arrives, chunked or not.
// - Answers go out from the reading thread without blocking: as far as the socket takes them
//   now, the rest as the peer reads. While an answer is unsent the connection's next request is
//   not taken (pipelined requests wait in the system's buffers), and a peer that takes nothing
//   for `answerStall` loses its connection. A reply from memory (the page's files) is made on
//   the reading thread too (`Lane::Inline`), so a peer that does not read holds no thread.
// - A request that takes time is run on a worker of its lane, which hands the answer back to
//   the reading thread; a full lane answers 503 at once. Requests that carry the bridge's token
//   have lanes of their own that strangers cannot fill: calls, which may run for minutes, and
//   event streams, each on a worker while it lasts, at most `streams` at once: a newer stream
//   replaces the oldest, which is told to end (`HttpResponse::stopStream`) and cut off.
#include <chrono>
#include <cstddef>
#include <functional>
#include <list>
#include <memory>
#include <mutex>
#include <set>
#include <thread>

#include "launcher/base/result.h"
#include "launcher/base/task_group.h"
#include "launcher/net/http_message.h"
#include "launcher/net/socket.h"

namespace vm::shell {

enum class Lane {
  Inline,   // on the reading thread: a handler that answers at once from memory, no stream
  Open,     // a worker of the lane anyone's requests share
  Trusted,  // a worker of the token's calls (the gate has checked the token)
  Stream,   // a worker of the token's event streams (the gate has checked the token)
};

struct Admission {
  int refusal = 0;  // non-zero: answered at once with this status, the body unread, then closed
  Lane lane = Lane::Open;
  size_t bodyLimit = 0;  // a longer body is answered 413 as soon as that shows, then closed
};

struct ServerLimits {
  size_t headBytes = 16 << 10;
  // To a whole head, from the connection's arrival or the end of its previous answer.
  std::chrono::milliseconds headTime{5000};
  // To a whole body, from the end of its head.
  std::chrono::milliseconds bodyTime{10000};
  // An answer of which the peer takes nothing for this long ends its connection: a peer that
  // does not read holds its slot that long, and no thread.
  std::chrono::milliseconds answerStall{3000};
  // The same for a stream, whose writer is a worker of the token's.
  std::chrono::milliseconds streamStall{10000};
  size_t reading = 256;  // connections read, or written to by the reading thread, at once
  size_t openWorkers = 16;
  size_t trustedWorkers = 48;
  size_t streams = 4;  // at once; a newer one replaces the oldest
  bool keepAlive = true;
};

class HttpServer {
 public:
  using Gate = std::function<Admission(const HttpRequest& head)>;
  using Handler = std::function<void(const HttpRequest& request, HttpResponse& response)>;

  HttpServer(Gate gate, Handler handler, ServerLimits limits = {});
  // Stops reading and waits for every worker, however long that takes.
  ~HttpServer();
  HttpServer(const HttpServer&) = delete;
  HttpServer& operator=(const HttpServer&) = delete;

  // Binds 127.0.0.1:port (0 = any free port) and starts serving; answers the port.
  Result<int> start(int port);
  // Stops reading (connections that wait for their request are closed, answers ready to go get
  // what the socket takes now) and waits for the workers up to the deadline; the answers and
  // streams still being written then are cut off. True when every worker ended in time.
  bool stop(TaskGroup::Deadline deadline);

 private:
  struct Connection;
  using Owned = std::unique_ptr<Connection>;
  using Reading = std::list<Owned>;

  // A stream on a worker: its socket and how to end it early.
  struct StreamSlot {
    net::Socket fd;
    std::function<void()> stop;
    bool replaced = false;
  };

  void readLoop();
  void acceptSome(Reading& reading, std::chrono::steady_clock::time_point& acceptAgain);
  void take(Reading& reading, Owned c);
  // Closes the oldest connection that has carried no request with the token; with `trusted`,
  // the oldest of all when every one has. False when none went.
  bool makeRoom(Reading& reading, bool trusted);
  // Takes the requests that have arrived whole and answers them, one after the other.
  void advance(Owned& c);
  bool readRequest(Owned& c);
  void expire(Owned& c);
  void refuse(Owned& c, int status);
  // Sends a final answer as far as the socket takes it now, then reads and drops what still
  // comes for a short while before the connection closes.
  void closeAfter(Owned& c, std::string_view answer);
  void dispatch(Owned& c);
  bool closesAfter(const Connection& c, const HttpResponse& response) const;
  // Sends what the socket takes of the answer now; once all is out, the connection closes or
  // awaits its next request.
  void send(Owned& c);
  void answer(Owned c);
  bool writeStream(Connection& c, HttpResponse& response);
  void runHandler(const HttpRequest& request, HttpResponse& response);
  // Under mu_: a worker's slot ends.
  void release(Lane lane, net::Socket fd);
  void stopReading();

  Gate gate_;
  Handler handler_;
  ServerLimits limits_;
  net::Socket listener_ = net::kNoSocket;  // the reading thread's, which closes it when it ends
  net::Waker waker_;  // ends the reading thread's wait: a stop, an answer handed back
  TaskGroup reader_;

  std::mutex mu_;
  bool stopping_ = false;
  size_t busy_[4] = {0, 0, 0, 0};    // workers per lane
  std::set<net::Socket> answering_;  // sockets of the workers, cut at the deadline of a stop
  std::list<StreamSlot> streams_;    // the streams' workers, oldest first
  std::list<Owned> handed_;          // answers made by a worker: back to the reading thread
  TaskGroup workers_;                // last: the workers end before what they use goes
};

}  // namespace vm::shell
