// The App's bound methods of the game update: the check and the download take the long-operation
// guard, so that no data folder move or erase runs beside them, and hand over to the update.
#include "launcher/app/app.h"

namespace vm {

CheckGameUpdateResult App::CheckGameUpdate(bool fullCheck) {
  std::lock_guard busy(longOperation);
  return gameUpdate.check(fullCheck);
}

UpdateGameResult App::UpdateGame() {
  std::lock_guard busy(longOperation);
  return gameUpdate.update();
}

bool App::PauseOrResumeUpdateGame() {
  return gameUpdate.pauseOrResume();
}

std::string App::contentVersion() const {
  return gameUpdate.contentVersion();
}

}  // namespace vm
