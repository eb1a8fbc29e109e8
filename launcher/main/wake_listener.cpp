#include "launcher/main/wake_listener.h"

#include <chrono>

#include "launcher/app/app.h"
#include "launcher/base/stop_signal.h"
#include "launcher/net/http_server.h"

namespace vm {

namespace {

// Anyone on this machine may knock, so a knock costs next to nothing: every request is read
// and answered on the listener's one thread, within short deadlines and a small body, and the
// connection closes after its answer.
shell::ServerLimits wakeLimits() {
  shell::ServerLimits limits;
  limits.headBytes = 8 << 10;
  limits.headTime = std::chrono::seconds(2);
  limits.bodyTime = std::chrono::seconds(2);
  limits.reading = 16;
  limits.keepAlive = false;
  return limits;
}

constexpr size_t kWakeBodyLimit = 64 << 10;

}  // namespace

void serveWakeRequests(App& app, int port, StopSignal& stop) {
  shell::HttpServer server(
      [](const shell::HttpRequest&) {
        return shell::Admission{0, shell::Lane::Inline, kWakeBodyLimit};
      },
      [&app](const shell::HttpRequest&, shell::HttpResponse& res) {
        if (app.runState.AppHide.load())
          if (auto* c = app.context()) c->showWindow();
        res.status = 200;
      },
      wakeLimits());
  if (!server.start(port)) return;
  stop.wait();
  (void)server.stop(std::chrono::steady_clock::now());
}

}  // namespace vm
