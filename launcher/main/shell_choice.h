#pragma once
#include <memory>

#include "launcher/shell/shell.h"

namespace vm {

// VELLMARCH_SHELL=desktop|browser; without it the desktop shell when a display is available,
// else the browser shell (VELLMARCH_BROWSER_PORT, VELLMARCH_BROWSER_URL_FILE).
std::unique_ptr<shell::Shell> chooseShell();

}  // namespace vm
