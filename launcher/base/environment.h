#pragma once
// The process's environment variables, read as UTF-8 text on every system.
#include <optional>
#include <string>

namespace vm {

// The value of the variable `name`, or nothing when it is not set. Windows keeps the
// environment as UTF-16: it is read as such and converted, so a value beyond the narrow code
// page (a folder named in any script) arrives whole; a value that is no valid text there
// reads as empty.
std::optional<std::string> environmentVariable(const std::string& name);

}  // namespace vm
