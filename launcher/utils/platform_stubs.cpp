// Facilities that later work fills in; each answers a clear failure until then.
#include "launcher/utils/platform.h"

namespace vm {

std::string Platform::macAddress() {
  return {};
}

Result<void> Platform::copyTree(const std::string&, const std::string&) {
  return makeError("tree copy is not available");
}

}  // namespace vm
