/*
 * Settles which shell the launcher runs in from environment variables: chooseShell fixes on a
 * kind, tries the desktop shells this build contains, and falls through to the browser shell for
 * whatever is left. An unset variable and an empty one count the same throughout.
 */
#include "launcher/main/shell_choice.h"

#include <cstdlib>
#include <string>

#include "launcher/base/environment.h"
#include "launcher/shell/browser/browser_shell.h"
#if LAUNCHER_HAVE_GTK
#include "launcher/shell/gtk/desktop_shell.h"
#endif
#if LAUNCHER_HAVE_WEBVIEW2
#include "launcher/shell/webview2/windows/webview2_shell.h"
#endif

namespace vm {

namespace {
std::string env(const char* name) {
  return environmentVariable(name).value_or("");
}

bool hasDisplay() {
#if LAUNCHER_HAVE_WEBVIEW2
  return true;  // a Windows session always has its desktop
#else
  // Either variable is enough, so an X11 session and a Wayland one both count.
  return !env("DISPLAY").empty() || !env("WAYLAND_DISPLAY").empty();
#endif
}
}  // namespace

std::unique_ptr<shell::Shell> chooseShell(const ShellServices& services) {
  std::string kind = env("VELLMARCH_SHELL");
  if (kind.empty()) kind = hasDisplay() ? "desktop" : "browser";
#if LAUNCHER_HAVE_GTK
  if (kind == "desktop") return shell::makeDesktopShell();
#endif
#if LAUNCHER_HAVE_WEBVIEW2
  if (kind == "desktop") return shell::makeWebView2Shell({services.log, services.testOverrides});
#endif
  (void)services;
  // Every other kind ends here: "browser", an unknown word, and also "desktop" in a build with
  // neither desktop shell.
  shell::BrowserShellOptions options;
  const std::string port = env("VELLMARCH_BROWSER_PORT");
  options.port = port.empty() ? 0 : std::atoi(port.c_str());
  options.urlFile = env("VELLMARCH_BROWSER_URL_FILE");
  options.folderDialog = shell::systemFolderDialog();
  return shell::makeBrowserShell(options);
}

shell::WindowOptions launcherWindowOptions(bool isMainland) {
  shell::WindowOptions options;
  options.title = isMainland ? "Vellmarch启动器" : "Vellmarch";
  return options;
}

}  // namespace vm
