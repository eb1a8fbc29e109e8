// The online information document: fetched after each page load, decoded and handed to the
// page as one event.
#include "launcher/app/app.h"
#include "launcher/app/events.h"
#include "launcher/app/notice_document.h"
#include "launcher/net/http_client.h"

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
Result<Fetched> fetchLimited(const std::string& url, const RemoteLimits& limits,
                             const StopSignal& stop) {
  http::ClientOptions options;
  options.connectTimeout = limits.connect;
  options.headerTimeout = limits.headers;
  options.stop = &stop;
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
  http::Body body = http::readBody(*response, {kMaxDocumentBytes, limits.body, limits.body});
  if (!body.complete()) return makeError(body.reason(url));
  out.body = std::move(body.text);
  return out;
}

}  // namespace

bool App::fetchDynamicInformations() {
  return fetchDynamicInformations(quitting);
}

bool App::fetchDynamicInformations(const StopSignal& stop) {
  if (config.SDKChannel == kPartnerSdk) return true;
  const std::string& url = config.DynamicInformationURL;
  auto fetched = fetchLimited(url, remoteLimits, stop);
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
  emit(events::kAppDynamicInformation, *informations);
  return true;
}

}  // namespace vm
