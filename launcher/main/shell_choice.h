#pragma once
#include <functional>
#include <memory>
#include <string_view>

#include "launcher/shell/shell.h"

namespace vm {

struct ShellServices {
  std::function<void(std::string_view)> log;
  bool testOverrides = false;  // the built-in configuration has enableDebug
};

// VELLMARCH_SHELL=desktop|browser; without it the desktop shell where there is one (WebView2 on
// Windows; GTK when a display is available), else the browser shell (VELLMARCH_BROWSER_PORT,
// VELLMARCH_BROWSER_URL_FILE).
std::unique_ptr<shell::Shell> chooseShell(const ShellServices& services);

// The window options of the launcher's window; the title follows the edition.
shell::WindowOptions launcherWindowOptions(bool isMainland);

}  // namespace vm
