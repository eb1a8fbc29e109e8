// Flushing a file that was written and closed earlier, found again by its path.
#include "launcher/base/file.h"
#include "launcher/utils/platform.h"

namespace vm {

Result<void> Platform::flushFile(const std::string& path) {
  // Flushing pushes out the file's data whatever the handle was opened for.
  auto opened = file::openReadNoLink(path);
  if (!opened) return opened.error();
  if (auto r = opened->flush(); !r) return makeError(path + ": " + r.error().message);
  return {};
}

}  // namespace vm
