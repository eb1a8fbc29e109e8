// Counts from /proc; a hold is SIGSTOP, and SIGCONT ends it.
#include "process_probe.h"

#include <signal.h>

#include <filesystem>
#include <string>

#include "test_support.h"

namespace vm::test {

int threadsOf(int pid) {
  const std::string status = readFile("/proc/" + std::to_string(pid) + "/status");
  const size_t at = status.find("Threads:");
  // The number follows the 8 characters of the label, and stoi skips the tab between them.
  return at == std::string::npos ? -1 : std::stoi(status.substr(at + 8));
}

int handlesOf(int pid) {
  std::error_code ec;
  int n = 0;
  for (auto it = fs::directory_iterator("/proc/" + std::to_string(pid) + "/fd", ec);
       !ec && it != fs::directory_iterator(); it.increment(ec))
    ++n;
  // A process that ends during the count gives -1, not a partial count or an exception.
  return ec ? -1 : n;
}

// SIGSTOP cannot be caught or ignored, so the process has no say in it.
void holdProcess(int pid, bool held) {
  ::kill(pid, held ? SIGSTOP : SIGCONT);
}

}  // namespace vm::test
