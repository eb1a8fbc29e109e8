#pragma once
// SIGINT and SIGTERM as the shell's close request. Libraries start threads of their own (some
// before main), so a signal may land on any thread: the handler only writes a byte to a pipe,
// and a watcher thread turns that into the shell's quit.
#include <thread>

#include "launcher/shell/shell.h"

namespace vm {

class QuitSignals {
 public:
  explicit QuitSignals(shell::Shell& shell);  // installs the handlers, starts the watcher
  // From here on the two signals are ignored (the process is ending); the watcher is joined.
  ~QuitSignals();
  QuitSignals(const QuitSignals&) = delete;
  QuitSignals& operator=(const QuitSignals&) = delete;

 private:
  int readFd_ = -1;
  int writeFd_ = -1;
  std::thread watcher_;
};

}  // namespace vm
