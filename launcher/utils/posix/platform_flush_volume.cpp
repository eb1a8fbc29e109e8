// Flushing a whole volume at once: one system call where a flush per file would cost one disk
// round trip each.
#include <unistd.h>

#include <cerrno>
#include <cstring>

#include "launcher/base/file.h"
#include "launcher/utils/platform.h"

namespace vm {

Result<void> Platform::flushVolume(const std::string& folder) {
  auto opened = file::openRead(folder);
  if (!opened) return opened.error();
  if (::syncfs(static_cast<int>(opened->native())) != 0)
    return makeError("flush the volume of " + folder + ": " + std::strerror(errno));
  return {};
}

}  // namespace vm
