/*
 * Answers HTTP requests from the page's files in memory or, under the mount's prefix, through the
 * mount's handler. A request first passes the gate, which checks Host and Origin and then asks the
 * mount's own gate for mounted paths. The port that start() records is what the Host check
 * compares against.
 */
#include "launcher/shell/asset_server.h"

#include "launcher/shell/page_response.h"

namespace vm::shell {

AssetServer::AssetServer(PageFiles files, std::optional<Mount> mount)
    : files_(std::move(files)),
      mount_(std::move(mount)),
      server_([this](const HttpRequest& req) { return admit(req); },
              [this](const HttpRequest& req, HttpResponse& res) {
                // Same prefix test as in admit(), so the mount handles just the requests its own
                // gate let in.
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
  const PageResponse page = answerPageRequest(files_, req.method, req.path, req.header("Range"));
  res.status = page.status;
  for (const auto& [name, value] : page.headers) res.setHeader(name, value);
  // Without a content type, only the status and headers are set.
  if (!page.contentType.empty()) res.setSharedContent(page.body, page.contentType);
}

Result<int> AssetServer::start(int port) {
  auto bound = server_.start(port);
  // A failed bind leaves port_ as it was, 0 at first.
  if (bound) port_ = *bound;
  return bound;
}

bool AssetServer::stop(TaskGroup::Deadline deadline) {
  return server_.stop(deadline);
}

}  // namespace vm::shell
