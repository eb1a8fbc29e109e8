#pragma once
// The page over HTTP on 127.0.0.1 for any browser: headless machines and browser tests. A
// random token guards the bridge; window operations are recorded instead of performed.
#include <memory>
#include <string>

#include "launcher/shell/browser/folder_dialog.h"
#include "launcher/shell/shell.h"

namespace vm::shell {

struct BrowserShellOptions {
  int port = 0;         // 0 = any free port
  std::string urlFile;  // where to write the page URL (mode 0600); empty = the system browser
  // The system's folder dialog for the folder picker; empty = the page asks for the path.
  FolderDialog folderDialog;
};

std::unique_ptr<Shell> makeBrowserShell(BrowserShellOptions options);

}  // namespace vm::shell
