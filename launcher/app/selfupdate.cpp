#include "launcher/app/app.h"

namespace vm {

AppUpdateResult App::TryAppUpdate() {
  return {true, true, ""};
}

}  // namespace vm
