#pragma once
#include <string>

namespace vm {

// Writes crash.log in the current working folder (created or truncated, mode 0777).
void writeCrashLog(const std::string& description);

// Fatal signals write crash.log with a stack trace before the process dies of them.
void armCrashSignals();

}  // namespace vm
