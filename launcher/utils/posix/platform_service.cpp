#include <unistd.h>

#include "launcher/utils/platform.h"

namespace vm {

std::vector<std::string> Platform::serviceStopCommand(const std::string& service) {
  // The launcher may run with raised rights, so the service manager is taken from the system
  // folders only. Without one the spawn fails and the caller logs that failure.
  std::string program = "/usr/bin/systemctl";
  for (const char* candidate : {"/usr/bin/systemctl", "/bin/systemctl"}) {
    if (::access(candidate, X_OK) == 0) {
      program = candidate;
      break;
    }
  }
  return {program, "--no-ask-password", "stop", service + ".service"};
}

}  // namespace vm
