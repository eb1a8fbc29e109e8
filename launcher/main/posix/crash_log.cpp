/*
 * Writes crash.log either for a failure described by the caller or from a handler for fatal
 * signals. Both ways truncate the file, so it holds only the latest report, and both send text and
 * stack straight to the descriptor. Builds with __SANITIZE_ADDRESS__ defined arm no handler.
 */
#include "launcher/main/crash_log.h"

#include <execinfo.h>
#include <fcntl.h>
#include <signal.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstring>

namespace vm {

namespace {

int openCrashLog() {
  const int fd = ::open("crash.log", O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0777);
  // open's mode is cut by the umask (022 would leave 0755) and ignored for an existing file; this
  // sets 0777 in both cases.
  if (fd >= 0) ::fchmod(fd, 0777);
  return fd;
}

void writeAll(int fd, const char* data, size_t size) {
  while (size > 0) {
    const ssize_t n = ::write(fd, data, size);
    if (n <= 0) return;
    data += n;
    size -= static_cast<size_t>(n);
  }
}

// Only async-signal-safe calls: open, write, backtrace_symbols_fd, then the default action.
[[maybe_unused]] void onFatalSignal(int sig) {
  const int fd = openCrashLog();
  if (fd >= 0) {
    const char* name = strsignal(sig);
    writeAll(fd, "fatal signal: ", 14);
    writeAll(fd, name, std::strlen(name));
    writeAll(fd, "\n", 1);
    void* frames[64];
    const int n = ::backtrace(frames, 64);
    ::backtrace_symbols_fd(frames, n, fd);
    ::close(fd);
  }
  ::signal(sig, SIG_DFL);
  ::raise(sig);
}

}  // namespace

void writeCrashLog(const std::string& description) {
  const int fd = openCrashLog();
  if (fd < 0) return;
  writeAll(fd, description.data(), description.size());
  writeAll(fd, "\n", 1);
  void* frames[64];
  // This is the stack of the call to this function: from a catch block, the frames that threw are
  // already gone.
  const int n = ::backtrace(frames, 64);
  static constexpr char kStack[] = "stack:\n";
  writeAll(fd, kStack, sizeof kStack - 1);
  ::backtrace_symbols_fd(frames, n, fd);
  ::close(fd);
}

void armCrashSignals() {
#if !defined(__SANITIZE_ADDRESS__)
  // Load the unwinder now; doing it inside a signal handler would allocate.
  void* frame;
  ::backtrace(&frame, 1);
  for (int sig : {SIGSEGV, SIGBUS, SIGFPE, SIGILL, SIGABRT}) {
    struct sigaction sa {};
    sa.sa_handler = onFatalSignal;
    // SA_RESETHAND restores the default action on entry, so a second fault of the same kind inside
    // the handler ends the process instead of looping. SA_NODEFER leaves the signal unblocked, so
    // the handler's closing raise acts at once.
    sa.sa_flags = SA_RESETHAND | SA_NODEFER;
    ::sigaction(sig, &sa, nullptr);
  }
#endif
}

}  // namespace vm
