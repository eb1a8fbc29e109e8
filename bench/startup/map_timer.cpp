// map_timer TIMEOUT_MS PROGRAM [ARGS...]: prints the milliseconds from starting PROGRAM to the
// mapping of its first top-level window (one not redirected by override), then ends it.
#include <X11/Xlib.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <time.h>

#include <cstdio>
#include <cstdlib>

extern char** environ;

namespace {
// Uses the monotonic clock, so a change of the system time cannot distort a difference between two
// readings.
double nowMs() {
  timespec ts;
  clock_gettime(CLOCK_MONOTONIC, &ts);
  return ts.tv_sec * 1e3 + ts.tv_nsec / 1e6;
}
}  // namespace

int main(int argc, char** argv) {
  if (argc < 3) {
    std::fprintf(stderr, "usage: map_timer TIMEOUT_MS PROGRAM [ARGS...]\n");
    return 2;
  }
  const double limit = std::atof(argv[1]);
  Display* display = XOpenDisplay(nullptr);
  if (!display) {
    std::fprintf(stderr, "map_timer: no display\n");
    return 2;
  }
  // Asked for and synchronised before the program starts; otherwise a quick program could map its
  // window before the server knows to report it.
  XSelectInput(display, DefaultRootWindow(display), SubstructureNotifyMask);
  XSync(display, False);

  const double start = nowMs();
  pid_t child = 0;
  // The program's arguments are the tail of argv, which already ends in a null pointer as
  // posix_spawn requires.
  if (posix_spawn(&child, argv[2], nullptr, nullptr, argv + 2, environ) != 0) {
    std::perror("map_timer: spawn");
    return 2;
  }
  double mapped = -1;
  while (mapped < 0 && nowMs() - start < limit) {
    // Xlib's queue is emptied before polling, because events already read from the socket would
    // not wake the poll.
    while (XPending(display)) {
      XEvent e;
      XNextEvent(display, &e);
      if (e.type == MapNotify && !e.xmap.override_redirect) mapped = nowMs();
    }
    if (mapped >= 0) break;
    pollfd p{ConnectionNumber(display), POLLIN, 0};
    // The short wait bounds how long an early exit or the time limit goes unnoticed.
    poll(&p, 1, 5);
    int status = 0;
    if (waitpid(child, &status, WNOHANG) == child) {
      std::fprintf(stderr, "map_timer: program ended before mapping a window\n");
      return 1;
    }
  }
  kill(child, SIGTERM);
  int status = 0;
  // Waits until the program is really gone, so it does not overlap a following run.
  waitpid(child, &status, 0);
  if (mapped < 0) {
    std::fprintf(stderr, "map_timer: no window within %.0f ms\n", limit);
    return 1;
  }
  std::printf("%.1f\n", mapped - start);
  return 0;
}
