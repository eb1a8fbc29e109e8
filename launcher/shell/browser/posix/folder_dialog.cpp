#include "launcher/shell/browser/folder_dialog.h"

namespace vm::shell {

// The desktop shell has its toolkit's dialog; in the browser the page asks for the path.
FolderDialog systemFolderDialog() {
  return {};
}

}  // namespace vm::shell
