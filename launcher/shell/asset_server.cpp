#include "launcher/shell/asset_server.h"

#include "launcher/shell/byte_range.h"

namespace vm::shell {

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

AssetServer::AssetServer(PageFiles files, std::optional<Mount> mount)
    : files_(std::move(files)),
      mount_(std::move(mount)),
      server_([this](const HttpRequest& req) { return admit(req); },
              [this](const HttpRequest& req, HttpResponse& res) {
                if (mount_ && req.path.starts_with(mount_->prefix))
                  mount_->handle(req, res);
                else
                  serveFile(req, res);
              }) {}

int AssetServer::originRefusal(const HttpRequest& req) const {
  const std::string p = std::to_string(port_);
  // One Host, and ours: a second one could be the one another part of the way reads.
  const std::string* host = req.header("Host");
  if (!host || req.headerCount("Host") != 1 ||
      (*host != "127.0.0.1:" + p && *host != "localhost:" + p))
    return 421;
  const size_t origins = req.headerCount("Origin");
  if (origins == 0) return 0;
  return origins == 1 && *req.header("Origin") == "http://" + *host ? 0 : 403;
}

Admission AssetServer::admit(const HttpRequest& req) const {
  if (const int refusal = originRefusal(req)) return {refusal};
  if (mount_ && req.path.starts_with(mount_->prefix)) return mount_->admit(req);
  // The files: no body, no token, answered from memory on the reading thread.
  return {0, Lane::Inline, 0};
}

void AssetServer::serveFile(const HttpRequest& req, HttpResponse& res) const {
  if (req.method != "GET" && req.method != "HEAD") {
    res.status = 405;
    res.setHeader("Allow", "GET, HEAD");
    return;
  }
  std::string path = req.path;
  if (path == "/") path = "/index.html";
  const PageFile* file = files_(path);
  if (!file) {
    res.status = 404;
    res.setContent("not found", "text/plain");
    return;
  }
  const std::string_view data = file->data;
  const size_t size = data.size();
  res.setHeader("Accept-Ranges", "bytes");
  res.setHeader("Cache-Control", "no-cache");
  res.setHeader("X-Content-Type-Options", "nosniff");
  const std::string type = contentTypeOf(path);

  // One byte range is answered with 206, an unsatisfiable one (or a Range that cannot be read)
  // with 416; several ranges get the whole file, which a client must accept.
  const std::string* header = req.header("Range");
  const ByteRange range = header ? resolveRangeHeader(*header, size) : ByteRange{};
  if (range.status == 416) {
    res.status = 416;
    res.setHeader("Content-Range", "bytes */" + std::to_string(size));
    return;
  }
  if (range.status == 206) {
    res.status = 206;
    res.setHeader("Content-Range", "bytes " + std::to_string(range.begin) + "-" +
                                       std::to_string(range.begin + range.length - 1) + "/" +
                                       std::to_string(size));
    res.setSharedContent(data.substr(range.begin, range.length), type);
    return;
  }
  res.status = 200;
  res.setSharedContent(data, type);
}

Result<int> AssetServer::start(int port) {
  auto bound = server_.start(port);
  if (bound) port_ = *bound;
  return bound;
}

bool AssetServer::stop(TaskGroup::Deadline deadline) {
  return server_.stop(deadline);
}

}  // namespace vm::shell
