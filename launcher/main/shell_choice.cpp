#include "launcher/main/shell_choice.h"

#include <cstdlib>
#include <string>

#include "launcher/base/environment.h"
#include "launcher/shell/browser/browser_shell.h"
#if LAUNCHER_HAVE_GTK
#include "launcher/shell/gtk/desktop_shell.h"
#endif

namespace vm {

namespace {
std::string env(const char* name) {
  return environmentVariable(name).value_or("");
}
}  // namespace

std::unique_ptr<shell::Shell> chooseShell() {
  std::string kind = env("VELLMARCH_SHELL");
  if (kind.empty())
    kind = (!env("DISPLAY").empty() || !env("WAYLAND_DISPLAY").empty()) ? "desktop" : "browser";
#if LAUNCHER_HAVE_GTK
  if (kind == "desktop") return shell::makeDesktopShell();
#endif
  shell::BrowserShellOptions options;
  const std::string port = env("VELLMARCH_BROWSER_PORT");
  options.port = port.empty() ? 0 : std::atoi(port.c_str());
  options.urlFile = env("VELLMARCH_BROWSER_URL_FILE");
  options.openWindow = shell::systemPageWindow();
  options.folderDialog = shell::systemFolderDialog();
  return shell::makeBrowserShell(options);
}

}  // namespace vm
