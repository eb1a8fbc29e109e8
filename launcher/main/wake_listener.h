#pragma once
namespace vm {
class App;
class StopSignal;

// Serves HTTP on 127.0.0.1:port until `stop` is set: every request, whatever its method and
// path, answers 200 with an empty body and shows the window while it is hidden for a running
// game. One thread reads and answers every connection. A taken port means no listener,
// silently: it returns at once.
void serveWakeRequests(App& app, int port, StopSignal& stop);

}  // namespace vm
