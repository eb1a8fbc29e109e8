#include "launcher/main/process_defaults.h"

#include <signal.h>

namespace vm {

void setProcessDefaults() {
  ::signal(SIGPIPE, SIG_IGN);  // a closed socket is an error value, not a process kill
}

}  // namespace vm
