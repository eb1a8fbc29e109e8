#include "launcher/main/wake_listener.h"

#include <httplib.h>

#include "launcher/app/app.h"
#include "launcher/base/stop_signal.h"
#include "launcher/shell/listen_thread.h"

namespace vm {

void serveWakeRequests(App& app, int port, StopSignal& stop) {
  httplib::Server server;
  const auto wake = [&app](const httplib::Request&, httplib::Response& res) {
    if (app.runState.AppHide.load())
      if (auto* c = app.context()) c->showWindow();
    res.status = 200;
  };
  server.Get(".*", wake);
  server.Post(".*", wake);
  server.Put(".*", wake);
  server.Delete(".*", wake);
  server.Patch(".*", wake);
  server.Options(".*", wake);
  // One request per connection, and a short wait for it, so that the stop never waits long
  // for a connection that sends nothing.
  server.set_keep_alive_max_count(1);
  server.set_keep_alive_timeout(1);
  if (!server.bind_to_port("127.0.0.1", port)) return;
  shell::ListenThread listening;
  listening.start(server);
  stop.wait();
  listening.stop();
}

}  // namespace vm
