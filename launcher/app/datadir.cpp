#include "launcher/app/app.h"

namespace vm {

ChangeDataDirResult App::ChangeDataDir(std::string) {
  std::lock_guard busy(longOperation);
  return {true, false, preference.dataPath()};
}

void App::ClearData() {
  std::lock_guard busy(longOperation);
}

void App::ExploreDataDir() {
  services.platform->explore(preference.dataPath());
}

}  // namespace vm
