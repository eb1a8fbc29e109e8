#pragma once
// The process's standard error stream, for the log.
#include <string_view>

namespace vm::console {

// Writes the text in one system write where the system allows it, so the lines of concurrent
// tasks stay whole. Failures are dropped: there is nowhere left to report them.
void writeError(std::string_view text);

}  // namespace vm::console
