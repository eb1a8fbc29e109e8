// The stand-in program as a shell script.
#include "stand_in.h"

#include <sys/socket.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

#include "test_support.h"

namespace vm::test {

namespace {

// Makes one shell word of any text: a quote inside closes the string, adds an escaped quote and
// opens it again, so it's becomes 'it'\''s'.
std::string shellQuote(const std::string& s) {
  std::string out = "'";
  for (char c : s) out += c == '\'' ? std::string("'\\''") : std::string(1, c);
  return out + "'";
}

}  // namespace

void writeStandIn(const fs::path& program, const StandIn& s) {
  std::string body = "#!/bin/sh\n";
  if (!s.streams.empty()) {
    // Read before any redirection of the script's own.
    body +=
        "l=; for n in 0 1 2; do t=$(readlink /proc/$$/fd/$n) || t=none\n"
        "  [ \"$t\" = /dev/null ] && t=null; l=\"$l$t\n\"; done\n"
        "printf '%s' \"$l\" > " +
        shellQuote(s.streams.string()) + "\n";
  }
  if (!s.record.empty()) {
    // The braces put the program and its arguments under one redirection, which appends, so that
    // repeated starts add up in one record.
    body += std::string("{ ") + (s.withProgram ? "printf '%s\\n' \"$0\"; " : "") +
            "for a in \"$@\"; do printf '%s\\n' \"$a\"; done; } >> " +
            shellQuote(s.record.string()) + "\n";
  }
  if (!s.held.empty()) {
    // The descriptors above 2, but for the one the shell reads this script through.
    body +=
        "self=$(readlink -f \"$0\"); l=; for n in $(seq 3 1023); do\n"
        "  [ -e /proc/$$/fd/$n ] || continue\n"
        "  [ \"$(readlink /proc/$$/fd/$n)\" = \"$self\" ] || l=\"$l $n\"; done\n"
        "echo \"held:$l\" > " +
        shellQuote(s.held.string()) + "\n";
  }
  // Comes after the records, so a test can read them while the program is held. The file must
  // exist before the start, or the program runs straight through; removing it lets the program
  // end.
  if (!s.hold.empty())
    body += "while [ -e " + shellQuote(s.hold.string()) + " ]; do sleep 0.01; done\n";
  writeProgram(program, body + "exit " + std::to_string(s.exitCode) + "\n");
}

namespace {

// -1 marks what was never opened, so a setup that failed halfway closes just what it got.
struct Descriptors {
  int socket = -1;
  int pipe[2] = {-1, -1};
  ~Descriptors() {
    for (int fd : {socket, pipe[0], pipe[1]})
      if (fd >= 0) ::close(fd);
  }
};

}  // namespace

InheritableHandles::InheritableHandles() {
  auto held = std::make_shared<Descriptors>();
  held->socket = ::socket(AF_INET, SOCK_STREAM, 0);
  // When the socket fails, no pipe is tried and `opened_` stays false.
  opened_ = held->socket >= 0 && ::pipe(held->pipe) == 0;
  native_ = held;
}

// Releasing `native_` closes the descriptors: a shared_ptr<void> made from a
// shared_ptr<Descriptors> still runs the destructor of Descriptors.
InheritableHandles::~InheritableHandles() = default;

std::string programName(const std::string& stem) {
  return stem;
}

std::string missingProgramError(const std::string& program) {
  return "fork/exec " + program + ": " + std::strerror(ENOENT);
}

}  // namespace vm::test
