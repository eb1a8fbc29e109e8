#pragma once
#include <string>

namespace vm::shell {

// Hands an address to the desktop's opener (xdg-open) as an argument, never as shell text, and
// reaps it in the background. Callers check isWebAddress first.
void openWithDesktop(const std::string& target);

}  // namespace vm::shell
