/*
 * Runs a server's blocking accept loop on a thread; start() also stops waiting once that loop has
 * returned, so an early failure cannot hang it.
 */
#include "launcher/shell/listen_thread.h"

#include <chrono>

namespace vm::shell {

void ListenThread::start(httplib::Server& server) {
  server_ = &server;
  ended_ = false;
  thread_ = std::thread([this] {
    server_->listen_after_bind();
    ended_ = true;
  });
  while (!server.is_running() && !ended_) std::this_thread::sleep_for(std::chrono::milliseconds(1));
}

void ListenThread::stop() {
  if (!thread_.joinable()) return;
  server_->stop();
  thread_.join();
}

}  // namespace vm::shell
