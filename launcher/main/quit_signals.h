#pragma once
// The system's requests to end the launcher, turned into the shell's close request: SIGINT and
// SIGTERM (POSIX); the console's close, log-off and shut-down events and the session's end
// (Windows). They may arrive on any thread, so each platform hands them to a thread of this
// object's own, which asks the shell to quit.
#include <memory>

#include "launcher/shell/shell.h"

namespace vm {

class QuitSignals {
 public:
  explicit QuitSignals(shell::Shell& shell);  // starts listening
  // From here on the requests are ignored (the process is ending); the thread is joined.
  ~QuitSignals();
  QuitSignals(const QuitSignals&) = delete;
  QuitSignals& operator=(const QuitSignals&) = delete;

  struct Listener;  // the platform's own

 private:
  std::unique_ptr<Listener> listener_;
};

}  // namespace vm
