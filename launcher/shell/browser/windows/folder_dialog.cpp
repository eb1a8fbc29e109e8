#include "launcher/shell/browser/folder_dialog.h"

#include "launcher/utils/windows/folder_dialog.h"

namespace vm::shell {

// The page's window is a browser's, another program's: the dialog has no owner.
FolderDialog systemFolderDialog() {
  return [](const std::string& title, const std::string& startFolder) {
    return windows::pickFolder(nullptr, title, startFolder);
  };
}

}  // namespace vm::shell
