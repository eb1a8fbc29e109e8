#include "launcher/shell/asset_server.h"

#include "launcher/shell/byte_range.h"

namespace vm::shell {

namespace {

// Every connection gets a thread of its own: event streams and long calls stay open for
// minutes, and a fixed pool would let them starve the page's other requests. The threads
// belong to the server's group, which its owner waits for.
class ThreadPerConnection : public httplib::TaskQueue {
 public:
  explicit ThreadPerConnection(TaskGroup& connections) : connections_(connections) {}
  void enqueue(std::function<void()> fn) override {
    // Without a thread of its own the connection is served on the accepting thread: later
    // connections wait, but this one is answered and closed rather than lost.
    if (!connections_.start(fn)) fn();
  }
  void shutdown() override {}

 private:
  TaskGroup& connections_;
};

}  // namespace

std::string contentTypeOf(std::string_view path) {
  static constexpr std::pair<std::string_view, std::string_view> kTypes[] = {
      {".html", "text/html; charset=utf-8"},
      {".js", "text/javascript; charset=utf-8"},
      {".mjs", "text/javascript; charset=utf-8"},
      {".css", "text/css; charset=utf-8"},
      {".json", "application/json"},
      {".png", "image/png"},
      {".jpg", "image/jpeg"},
      {".svg", "image/svg+xml"},
      {".ico", "image/x-icon"},
      {".webp", "image/webp"},
      {".mp4", "video/mp4"},
      {".webm", "video/webm"},
      {".ttf", "font/ttf"},
      {".otf", "font/otf"},
      {".woff", "font/woff"},
      {".woff2", "font/woff2"},
      {".txt", "text/plain; charset=utf-8"}};
  for (const auto& [ext, type] : kTypes)
    if (path.ends_with(ext)) return std::string(type);
  return "application/octet-stream";
}

AssetServer::AssetServer(PageFiles files) : files_(std::move(files)) {
  server_.new_task_queue = [this] { return new ThreadPerConnection(connections_); };
  // An idle kept-alive connection closes after a second instead of five, so that a stop does
  // not wait on connections nobody uses.
  server_.set_keep_alive_timeout(1);
  server_.set_pre_routing_handler([this](const httplib::Request& req, httplib::Response& res) {
    if (!sameOrigin(req)) {
      res.status = req.has_header("Origin") ? 403 : 421;
      res.set_content("forbidden", "text/plain");
      return httplib::Server::HandlerResponse::Handled;
    }
    return httplib::Server::HandlerResponse::Unhandled;
  });
  server_.Get(R"(/(?!_bridge/).*)",
              [this](const httplib::Request& req, httplib::Response& res) { serveFile(req, res); });
}

AssetServer::~AssetServer() {
  listening_.stop();
}

bool AssetServer::sameOrigin(const httplib::Request& req) const {
  const std::string host = req.get_header_value("Host");
  const std::string p = std::to_string(port_);
  if (host != "127.0.0.1:" + p && host != "localhost:" + p) return false;
  if (req.has_header("Origin")) return req.get_header_value("Origin") == "http://" + host;
  return true;
}

void AssetServer::serveFile(const httplib::Request& req, httplib::Response& res) {
  std::string path = req.path;
  if (path == "/") path = "/index.html";
  const PageFile* file = files_(path);
  if (!file) {
    res.status = 404;
    res.set_content("not found", "text/plain");
    return;
  }
  const std::string_view data = file->data;
  const size_t size = data.size();
  res.set_header("Accept-Ranges", "bytes");
  res.set_header("Cache-Control", "no-cache");
  res.set_header("X-Content-Type-Options", "nosniff");
  const std::string type = contentTypeOf(path);

  // The ranges are answered here in full, so the server library's own range handling (which
  // mislabels a range past the end) is switched off for this request by clearing them.
  const ByteRange range = resolveByteRange(req.ranges, size);
  const_cast<httplib::Request&>(req).ranges.clear();
  if (range.status == 416) {
    res.status = 416;
    res.set_header("Content-Range", "bytes */" + std::to_string(size));
    return;
  }
  if (range.status == 206) {
    res.status = 206;
    res.set_header("Content-Range", "bytes " + std::to_string(range.begin) + "-" +
                                        std::to_string(range.begin + range.length - 1) + "/" +
                                        std::to_string(size));
    res.set_content(std::string(data.substr(range.begin, range.length)), type);
    return;
  }
  res.status = 200;
  res.set_content(std::string(data), type);
}

Result<int> AssetServer::start(int port) {
  if (port == 0) {
    port_ = server_.bind_to_any_port("127.0.0.1");
    if (port_ <= 0) return makeError("cannot bind 127.0.0.1");
  } else {
    if (!server_.bind_to_port("127.0.0.1", port))
      return makeError("cannot bind 127.0.0.1:" + std::to_string(port));
    port_ = port;
  }
  listening_.start(server_);
  return port_;
}

bool AssetServer::stop(TaskGroup::Deadline deadline) {
  listening_.stop();
  return connections_.waitUntil(deadline);
}

}  // namespace vm::shell
