#pragma once
// The launcher's own window: a frameless GTK window holding a WebKitGTK view of the page.
#include <memory>

#include "launcher/shell/shell.h"

namespace vm::shell {

std::unique_ptr<Shell> makeDesktopShell();

}  // namespace vm::shell
