#include "launcher/main/quit_signals.h"

#include <fcntl.h>
#include <signal.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>

#include "launcher/base/task_group.h"

namespace vm {

namespace {

// The handler's only way to the watcher; a signal handler can reach nothing but a global.
std::atomic<int> quitSignalPipe{-1};

void onQuitSignal(int) {
  const char byte = 1;
  const int saved = errno;
  if (const int fd = quitSignalPipe.load(); fd >= 0) {
    [[maybe_unused]] const ssize_t n = ::write(fd, &byte, 1);
  }
  errno = saved;
}

void handleQuitSignals(void (*handler)(int)) {
  struct sigaction sa {};
  sa.sa_handler = handler;
  sa.sa_flags = SA_RESTART;
  sigemptyset(&sa.sa_mask);
  ::sigaction(SIGINT, &sa, nullptr);
  ::sigaction(SIGTERM, &sa, nullptr);
}

}  // namespace

// A pipe from the signal handler to the watcher thread.
struct QuitSignals::Listener {
  int readFd = -1;
  int writeFd = -1;
  TaskGroup watcher;
};

QuitSignals::QuitSignals(shell::Shell& shell) {
  int fds[2];
  if (::pipe2(fds, O_CLOEXEC) != 0) return;
  listener_ = std::make_unique<Listener>();
  listener_->readFd = fds[0];
  listener_->writeFd = fds[1];
  const bool watching = listener_->watcher.start([fd = fds[0], &shell] {
    char byte;
    for (;;) {
      const ssize_t n = ::read(fd, &byte, 1);
      if (n > 0) {
        shell.requestQuit();
      } else if (n < 0 && errno == EINTR) {
        continue;
      } else {
        return;  // the write end closed: the process is ending
      }
    }
  });
  if (!watching) {  // with no watcher the signals keep their default: they end the process
    ::close(fds[0]);
    ::close(fds[1]);
    listener_.reset();
    return;
  }
  quitSignalPipe = fds[1];
  handleQuitSignals(&onQuitSignal);
}

QuitSignals::~QuitSignals() {
  if (!listener_) return;
  handleQuitSignals(SIG_IGN);
  quitSignalPipe = -1;
  ::close(listener_->writeFd);
  (void)listener_->watcher.waitUntil(TaskGroup::Deadline::max());
  ::close(listener_->readFd);
}

}  // namespace vm
