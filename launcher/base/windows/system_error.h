#pragma once
// Windows error codes as the layer's errors, with the system's own text for the code.
#include <string>

#include "launcher/base/result.h"

namespace vm {

// "what: <the system's message for code>"; `code` is a GetLastError() or WSAGetLastError() value.
Error windowsError(const std::string& what, unsigned long code);
// The same for the calling thread's last error.
Error lastWindowsError(const std::string& what);

}  // namespace vm
