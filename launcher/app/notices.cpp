// The online information document: fetched after each page load, decoded and handed to the
// page as one event.
#include <chrono>

#include "launcher/app/app.h"
#include "launcher/app/notice_document.h"
#include "launcher/base/http.h"

namespace vm {

namespace {

// The document is a few kilobytes; anything near this is not the document.
constexpr size_t kMaxDocumentBytes = 8 << 20;
// The partner edition shows no online information.
constexpr std::string_view kPartnerSdk = "quillet";

struct Fetched {
  int status = 0;
  std::string body;
};

// GET with every stage under a time limit: connect, headers, and the body as a whole, so a
// server that trickles bytes cannot hold the task either.
Result<Fetched> fetchLimited(const std::string& url, const RemoteLimits& limits) {
  http::ClientOptions options;
  options.connectTimeout = limits.connect;
  options.headerTimeout = limits.headers;
  http::Client client(options);
  http::Request request;
  request.url = url;
  request.headers = {{"User-Agent", http::kUserAgent}};
  auto opened = client.open(request);
  if (!opened) return opened.error();
  auto& response = *opened;

  Fetched out;
  out.status = response->status();
  if (out.status != 200) return out;  // the body of a failure is of no use
  const http::Sink sink = [&](const char* data, size_t size) -> Result<void> {
    if (out.body.size() + size > kMaxDocumentBytes) return makeError("response body too large");
    out.body.append(data, size);
    return {};
  };
  using SteadyClock = std::chrono::steady_clock;
  const auto deadline = SteadyClock::now() + limits.body;
  for (;;) {
    const auto left =
        std::chrono::duration_cast<std::chrono::milliseconds>(deadline - SteadyClock::now());
    if (left.count() <= 0) return makeError(url + ": timeout reading body");
    const http::Block block = response->readBlock(256 * 1024, left, sink);
    switch (block.end) {
      case http::Block::End::Full:
        continue;
      case http::Block::End::EndOfStream:
        return out;
      case http::Block::End::Timeout:
        return makeError(url + ": timeout reading body");
      case http::Block::End::Error:
        return makeError(block.error);
    }
  }
}

}  // namespace

bool App::fetchDynamicInformations() {
  if (config.SDKChannel == kPartnerSdk) return true;
  const std::string& url = config.DynamicInformationURL;
  auto fetched = fetchLimited(url, remoteLimits);
  if (!fetched) {
    log("fetchDynamicInformations", url, fetched.error().message);
    return false;
  }
  if (fetched->status != 200) {
    log("fetchDynamicInformations", url, "http code", fetched->status);
    return false;
  }
  auto informations = decodeNoticeDocument(fetched->body);
  if (!informations) {
    log("fetchDynamicInformations", "parse json", informations.error().message);
    return false;
  }
  emit("app-dynamic-information", *informations);
  return true;
}

}  // namespace vm
