#pragma once
// The accept loop of a bound HTTP server on a thread of its own, with a stop that always ends
// it: the server library ignores a stop that comes before its loop runs, so start() returns
// only once the loop runs.
#include <httplib.h>

#include <atomic>
#include <thread>

namespace vm::shell {

class ListenThread {
 public:
  ListenThread() = default;
  ~ListenThread() { stop(); }
  ListenThread(const ListenThread&) = delete;
  ListenThread& operator=(const ListenThread&) = delete;

  // `server` is bound already and outlives this object.
  void start(httplib::Server& server);
  // Ends the accept loop and joins its thread; the connections are the server's task queue's
  // to end. Once more is harmless.
  void stop();

 private:
  httplib::Server* server_ = nullptr;
  std::thread thread_;
  std::atomic<bool> ended_{false};
};

}  // namespace vm::shell
