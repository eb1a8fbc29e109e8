#pragma once
// The test's line to the stand-in: a loopback TCP port, written to "port.txt" in the control
// folder, that takes one JSON command a line and sends back JSON lines. Every line sent since
// the start is kept and sent again to each new connection first, so a test that connects late
// still sees the first navigation and what the shell posted before.
#include <functional>
#include <string>

namespace standin {

// Listens (once per process) and hands each command line to `command` on the UI thread.
void startChannel(std::function<void(const std::string& line)> command);
// Sends one line to the connected test, and keeps it for later connections.
void send(const std::string& line);

}  // namespace standin
