#include "launcher/app/app.h"

namespace vm {

UpdateGameResult App::UpdateGame() {
  std::lock_guard busy(longOperation);
  return {};
}

bool App::PauseOrResumeUpdateGame() {
  return !pauseDownload.exchange(!pauseDownload.load());
}

}  // namespace vm
