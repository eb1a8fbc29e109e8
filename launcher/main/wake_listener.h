#pragma once
namespace vm {
class App;

// Serves HTTP on 127.0.0.1:port until the process ends: every request answers 200 with an
// empty body and shows the window while it is hidden for a running game. A taken port means
// no listener, silently.
void startWakeListener(App& app, int port);

}  // namespace vm
