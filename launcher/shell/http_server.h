#pragma once
// The HTTP/1.1 server of the launcher's loopback ports, built so that a local stranger can
// cost it only a bounded amount:
// - One thread reads every connection's request, head and body, without blocking, each within
//   a deadline. A connection that idles or trickles costs a descriptor and a buffer for a few
//   seconds, never a thread; past `reading` connections (or when descriptors run out) the
//   oldest one gives way.
// - The gate decides from the head alone, before a byte of the body is taken. A refusal is
//   answered on the reading thread and the connection closed; an admitted request brings the
//   body limit of its route, checked as the body arrives, chunked or not.
// - A whole request is answered on a worker thread of its lane; a full lane answers 503 at
//   once. Requests that carry the bridge's token (event streams, calls that run for minutes)
//   have a lane of their own, so strangers never take the workers the page needs.
#include <chrono>
#include <cstddef>
#include <functional>
#include <list>
#include <memory>
#include <mutex>
#include <set>
#include <thread>

#include "launcher/base/result.h"
#include "launcher/base/socket.h"
#include "launcher/base/task_group.h"
#include "launcher/shell/http_message.h"

namespace vm::shell {

enum class Lane { Open, Trusted };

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
  // An answer of which the peer takes nothing for this long ends its connection.
  std::chrono::milliseconds stallTime{10000};
  size_t reading = 256;  // connections whose request is being read at once
  size_t openWorkers = 16;
  size_t trustedWorkers = 48;
  bool keepAlive = true;
  // Every request is answered on the reading thread, no worker starts: for a handler that
  // returns at once with a short answer.
  bool answerInline = false;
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
  // Stops reading (connections that wait for their request are closed) and waits for the
  // workers up to the deadline; the answers still being written then are cut off. True when
  // every worker ended in time.
  bool stop(TaskGroup::Deadline deadline);

 private:
  struct Connection;
  using Owned = std::unique_ptr<Connection>;
  using Reading = std::list<Owned>;

  void readLoop();
  void acceptSome(Reading& reading, std::chrono::steady_clock::time_point& acceptAgain);
  void take(Reading& reading, Owned c);
  void advance(Owned& c);
  void expire(Owned& c);
  void refuse(Owned& c, int status);
  // Sends a final answer as far as the socket takes it now, then reads and drops what still
  // comes for a short while before the connection closes.
  void closeAfter(Owned& c, std::string_view answer);
  void dispatch(Owned& c);
  void answer(Owned c);
  bool writeAnswer(Connection& c, HttpResponse& response, bool close);
  void runHandler(const HttpRequest& request, HttpResponse& response);
  void stopReading();

  Gate gate_;
  Handler handler_;
  ServerLimits limits_;
  net::Socket listener_ = net::kNoSocket;  // the reading thread's, which closes it when it ends
  net::Waker waker_;  // ends the reading thread's wait: a stop, a connection kept alive
  std::thread reader_;

  std::mutex mu_;
  bool stopping_ = false;
  size_t busy_[2] = {0, 0};          // workers per lane
  std::set<net::Socket> answering_;  // sockets a worker writes to, cut at the deadline of a stop
  std::list<Owned> kept_;            // answered and kept alive: back to the reading thread
  TaskGroup workers_;                // last: the workers end before what they use goes
};

}  // namespace vm::shell
