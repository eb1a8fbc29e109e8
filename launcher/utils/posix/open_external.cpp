/*
 * Runs xdg-open through Platform::runAndWait and reports a nonzero exit status as an error, just
 * like a failed start.
 */
#include "launcher/utils/open_external.h"

#include "launcher/utils/platform.h"

namespace vm {

Result<void> openExternal(const std::string& address) {
  Platform platform;
  auto status = platform.runAndWait({"xdg-open", address});
  if (!status) return status.error();
  if (*status != 0)
    return makeError("xdg-open " + address + ": exit status " + std::to_string(*status));
  return {};
}

}  // namespace vm
