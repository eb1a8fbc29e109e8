#pragma once
// The loopback HTTP server that serves the embedded page to the web view (both shells): files
// from memory with correct Range answers, and a guard that refuses any Host but our own so no
// other site can reach it through DNS rebinding.
#include <atomic>
#include <optional>
#include <string>

#include "launcher/base/result.h"
#include "launcher/base/task_group.h"
#include "launcher/net/http_server.h"
#include "launcher/shell/page_response.h"
#include "launcher/shell/shell.h"

namespace vm::shell {

class AssetServer {
 public:
  // Requests whose path starts with `prefix` go to `handle` instead of the files, once the
  // same-origin guard and then `admit` have let them in (the browser shell's bridge).
  struct Mount {
    std::string prefix;
    HttpServer::Gate admit;
    HttpServer::Handler handle;
  };

  explicit AssetServer(PageFiles files, std::optional<Mount> mount = std::nullopt);

  // Binds 127.0.0.1 (port 0 = any free port) and serves (http_server.h).
  Result<int> start(int port);
  // Stops serving and waits for the requests still being answered (and the calls they carry)
  // up to the deadline; true when all of them ended.
  bool stop(TaskGroup::Deadline deadline);
  int port() const { return port_; }
  std::string origin() const { return "http://127.0.0.1:" + std::to_string(port_); }

  // 0 when the request names this server in its one Host and carries no Origin but this
  // server's own; else the status that refuses it: 421 for the Host, 403 for the Origin (an
  // empty one too).
  int originRefusal(const HttpRequest& req) const;

 private:
  Admission admit(const HttpRequest& req) const;
  void serveFile(const HttpRequest& req, HttpResponse& res) const;

  PageFiles files_;
  std::optional<Mount> mount_;
  std::atomic<int> port_{0};
  HttpServer server_;  // last: its threads end before what they use goes
};

}  // namespace vm::shell
