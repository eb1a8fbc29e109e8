#pragma once
// Windows error codes as the layer's errors, with the system's own text for the code.
#include <string>

#include "launcher/base/result.h"

namespace vm {

// "Access is denied. (5)"; the number alone when the system has no text for it. `code` is a
// GetLastError() or WSAGetLastError() value.
std::string windowsErrorText(unsigned long code);
// "what: <the text for the calling thread's last error>".
std::string lastErrorText(const std::string& what);

// The same as error values.
Error windowsError(const std::string& what, unsigned long code);
Error lastWindowsError(const std::string& what);

}  // namespace vm
