#pragma once
// The system's own text for a Win32 error code, for error values and log lines.
#include <string>

namespace vm {

// "Access is denied. (5)"; the number alone when the system has no text for it.
std::string windowsErrorText(unsigned long code);
// The text for the calling thread's last error, after `what` and ": ".
std::string lastErrorText(const std::string& what);

}  // namespace vm
