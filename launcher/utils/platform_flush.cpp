// Flushing a file through the handle that wrote it.
#include "launcher/base/file.h"
#include "launcher/utils/platform.h"

namespace vm {

Result<void> Platform::flushFile(file::File& file, const std::string& path) {
  if (auto r = file.flush(); !r) return makeError(path + ": " + r.error().message);
  return {};
}

}  // namespace vm
