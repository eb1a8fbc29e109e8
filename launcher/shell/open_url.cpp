#include "launcher/shell/open_url.h"

#include "launcher/utils/open_external.h"

namespace vm::shell {

void openWithDesktop(TaskGroup& tasks, const std::string& address) {
  // Without a task nothing opens; the page stays as it is.
  (void)tasks.start([address] { (void)openExternal(address); });
}

}  // namespace vm::shell
