#include "launcher/shell/browser/page_window.h"

namespace vm::shell {

// The desktop shell is this platform's window; the browser shell opens a tab.
PageWindowOpener systemPageWindow() {
  return {};
}

}  // namespace vm::shell
