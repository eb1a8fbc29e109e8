// The stand-in program as a shell script.
#include "stand_in.h"

#include <cerrno>
#include <cstring>

#include "test_support.h"

namespace vm::test {

namespace {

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
    body += std::string("{ ") + (s.withProgram ? "printf '%s\\n' \"$0\"; " : "") +
            "for a in \"$@\"; do printf '%s\\n' \"$a\"; done; } >> " +
            shellQuote(s.record.string()) + "\n";
  }
  if (!s.hold.empty())
    body += "while [ -e " + shellQuote(s.hold.string()) + " ]; do sleep 0.01; done\n";
  writeProgram(program, body + "exit " + std::to_string(s.exitCode) + "\n");
}

std::string programName(const std::string& stem) {
  return stem;
}

std::string missingProgramError(const std::string& program) {
  return "fork/exec " + program + ": " + std::strerror(ENOENT);
}

}  // namespace vm::test
