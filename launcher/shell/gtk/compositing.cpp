/*
 * Probes the GPU device nodes and records the outcome in this process's environment, so it must
 * run before WebKit starts, as the desktop shell's run does.
 */
#include "launcher/shell/gtk/compositing.h"

#include <dirent.h>
#include <fcntl.h>
#include <unistd.h>

#include <cstdlib>
#include <cstring>
#include <string>

#include "launcher/base/environment.h"

namespace vm::shell {

namespace {
bool renderNodeUsable() {
  DIR* dir = ::opendir("/dev/dri");
  if (!dir) return false;
  bool usable = false;
  while (dirent* e = ::readdir(dir)) {
    // For example, "renderD128" goes on to the open test while "card0" is skipped.
    if (std::strncmp(e->d_name, "renderD", 7) != 0) continue;
    // Opening for read and write also tests permission: a node this user may not open does not
    // count.
    const int fd = ::open(("/dev/dri/" + std::string(e->d_name)).c_str(), O_RDWR | O_CLOEXEC);
    if (fd >= 0) {
      ::close(fd);
      usable = true;
      break;
    }
  }
  ::closedir(dir);
  return usable;
}
}  // namespace

void chooseCompositingMode() {
  if (environmentVariable("WEBKIT_DISABLE_COMPOSITING_MODE")) return;
  if (!renderNodeUsable()) ::setenv("WEBKIT_DISABLE_COMPOSITING_MODE", "1", 0);
}

}  // namespace vm::shell
