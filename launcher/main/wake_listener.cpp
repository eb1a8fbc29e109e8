#include "launcher/main/wake_listener.h"

#include <httplib.h>

#include <thread>

#include "launcher/app/app.h"

namespace vm {

void startWakeListener(App& app, int port) {
  std::thread([&app, port] {
    // Lives until the process ends, as the listener does.
    auto* server = new httplib::Server();
    const auto wake = [&app](const httplib::Request&, httplib::Response& res) {
      if (app.runState.AppHide.load())
        if (auto* c = app.context()) c->showWindow();
      res.status = 200;
    };
    server->Get(".*", wake);
    server->Post(".*", wake);
    server->Put(".*", wake);
    server->Delete(".*", wake);
    server->Patch(".*", wake);
    server->Options(".*", wake);
    server->listen("127.0.0.1", port);  // returns at once when the port is taken
  }).detach();
}

}  // namespace vm
