#pragma once
// Starting a Windows program on a system that does not run one by itself: whether a file is
// one, and the compatibility runner that starts it instead.
#include <string>
#include <string_view>
#include <vector>

#include "launcher/base/result.h"

namespace vm::compat {

// The file starts with an "MZ" header whose PE offset leads to "PE\0\0". Read, never guessed
// from the name; a file that cannot be read is no Windows program.
bool isWindowsProgram(const std::string& path);

// The runner: `configured` when it is set (a path, or a name looked up on `searchPath`), else
// "wine" on `searchPath` (the PATH value). Only absolute folders of the search path count.
Result<std::string> findRunner(const std::string& configured, std::string_view searchPath);

// How a program is started.
struct Command {
  std::vector<std::string> argv;
  std::string runner;  // the runner it goes through; empty when it starts by itself
};

// `argv` as it is, or, for a Windows program where the system does not start one itself, the
// runner followed by `argv` unchanged. Without a runner the error reads as a failed start of
// argv[0].
Result<Command> commandFor(std::vector<std::string> argv, const std::string& configured,
                           std::string_view searchPath);

}  // namespace vm::compat
