#pragma once
#include <string>

#include "launcher/base/task_group.h"

namespace vm::shell {

// Hands an address to the system browser on a task of `tasks`, which waits there for the
// opener to end. Callers check isWebAddress first.
void openWithDesktop(TaskGroup& tasks, const std::string& address);

}  // namespace vm::shell
