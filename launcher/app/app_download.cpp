// The launcher's own download: 64 KiB blocks, a time limit per block, the announced length
// checked, and progress events throttled.
#include <charconv>

#include "launcher/app/app.h"
#include "launcher/app/events.h"
#include "launcher/app/selfupdate.h"
#include "launcher/base/file.h"
#include "launcher/net/http_client.h"

namespace vm {

namespace {

constexpr size_t kAppBlockSize = 64 * 1024;

}  // namespace

int64_t contentLengthOf(const std::optional<std::string>& header) {
  if (!header) return 0;
  int64_t value = 0;
  const char* end = header->data() + header->size();
  auto [p, ec] = std::from_chars(header->data(), end, value);
  return ec == std::errc() && p == end ? value : 0;
}

bool App::downloadApp(const std::string& url, file::File& into) {
  http::ClientOptions options;
  options.stop = &quitting;  // a quit aborts the transfer
  http::Client client(options);
  http::Request request;
  request.url = url;
  request.identityEncoding = true;  // the announced length must be the length of the file
  auto opened = client.open(request);
  if (!opened) {
    log("downloadApp", url, opened.error().message);
    return false;
  }
  auto& response = *opened;
  if (response->status() != 200) {
    log("downloadApp", url, "http code", response->status());
    return false;
  }
  AppDownloadState state;
  state.total = contentLengthOf(response->header("Content-Length"));
  log("downloadApp", url, state.total);

  // Unlike the game download, the first event waits for the spacing as well.
  state.meter.start(services.clock->nowMillis(), 0, ProgressMeter::FirstEvent::AfterSpacing);

  // Bytes the server sent, counted before writing: a body longer than announced (or any body
  // when no length was announced) is broken, and is not written on past its announced end.
  int64_t sent = 0;
  bool overrun = false;
  const http::Sink sink = [&](const char* data, size_t size) -> Result<void> {
    sent += static_cast<int64_t>(size);
    if (sent > state.total) {
      overrun = true;
      return makeError("longer than announced");
    }
    if (auto r = into.writeAll(data, size); !r)
      return makeError("write temporary file: " + r.error().message);
    return {};
  };

  for (;;) {
    const int64_t before = sent;
    const http::Block block = response->readBlock(kAppBlockSize, appUpdateBlockLimit, sink);
    if (block.end == http::Block::End::Timeout) {
      log("downloadApp", "read timeout");
      return false;
    }
    state.received += block.n;
    if (overrun) {
      log("downloadApp", "broken", sent, sent - before, state.total);
      return false;
    }
    switch (block.end) {
      case http::Block::End::Full:
        updateAppProgress(state);
        continue;
      case http::Block::End::EndOfStream:
        if (state.received == state.total) return true;
        log("downloadApp", "broken", state.received, block.n, state.total);
        return false;
      default:
        log("downloadApp", block.error);
        return false;
    }
  }
}

void App::updateAppProgress(AppDownloadState& state) {
  if (state.meter.advance(services.clock->nowMillis(), state.received))
    emit(events::kAppUpdateProgress,
         UpdateProgress{state.total, state.received, state.meter.lastCheckSpeed});
}

}  // namespace vm
