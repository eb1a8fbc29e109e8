#pragma once
// The loopback HTTP server that serves the embedded page to the web view (both shells): files
// from memory with correct Range answers, and a guard that refuses any Host but our own so no
// other site can reach it through DNS rebinding.
#include <httplib.h>

#include <memory>
#include <string>

#include "launcher/base/result.h"
#include "launcher/base/task_group.h"
#include "launcher/shell/listen_thread.h"
#include "launcher/shell/shell.h"

namespace vm::shell {

class AssetServer {
 public:
  explicit AssetServer(PageFiles files);
  ~AssetServer();

  // Extra routes (the browser shell's bridge) are added here before start().
  httplib::Server& server() { return server_; }

  // Binds 127.0.0.1 (port 0 = any free port) and serves on a thread of its own; every
  // connection gets a thread of its own as well.
  Result<int> start(int port);
  // Stops accepting and waits for the open connections (and the calls they carry) up to the
  // deadline; true when all of them ended.
  bool stop(TaskGroup::Deadline deadline);
  int port() const { return port_; }
  std::string origin() const { return "http://127.0.0.1:" + std::to_string(port_); }

  // True when the Host names this server and any Origin is this server's own.
  bool sameOrigin(const httplib::Request& req) const;

 private:
  void serveFile(const httplib::Request& req, httplib::Response& res);

  PageFiles files_;
  httplib::Server server_;
  ListenThread listening_;
  TaskGroup connections_;  // after the server: they end before it goes
  int port_ = 0;
};

// Content type by file name.
std::string contentTypeOf(std::string_view path);

}  // namespace vm::shell
