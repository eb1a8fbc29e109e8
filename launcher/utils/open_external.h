#pragma once
// Web addresses handed to the desktop's own opener (the system browser).
#include <string>

#include "launcher/base/result.h"

namespace vm {

// Opens `address` with the desktop's opener, passed as one argument and never through a shell,
// and waits for the opener to end (it hands the address on and returns). Callers check the
// address first.
Result<void> openExternal(const std::string& address);

}  // namespace vm
