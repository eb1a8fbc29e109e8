#include "launcher/app/app.h"

namespace vm {

CheckGameUpdateResult App::CheckGameUpdate(bool fullCheck) {
  std::lock_guard busy(longOperation);
  log("[CheckGameUpdate]Start with fullcheck:" + std::string(fullCheck ? "true" : "false"));
  return {};
}

}  // namespace vm
