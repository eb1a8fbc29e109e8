// The game update's state outside the check and the download: the pause flag, the working
// manifest's version and its file.
#include "launcher/app/game_update.h"

#include "launcher/base/file.h"

namespace vm {

GameUpdate::GameUpdate(Deps deps) : deps_(std::move(deps)) {}

bool GameUpdate::pauseOrResume() {
  // One atomic flip: two quick calls can never both read the same old value.
  bool old = pauseDownload_.load();
  while (!pauseDownload_.compare_exchange_weak(old, !old)) {
  }
  return !old;
}

std::string GameUpdate::contentVersion() const {
  std::lock_guard lock(manifestMutex_);
  return manifest_.Version;
}

void GameUpdate::saveManifest(bool setVersion) {
  std::string text;
  {
    std::lock_guard lock(manifestMutex_);
    if (setVersion) manifest_.Version = nextVersion_;
    text = encodeManifest(manifest_);
  }
  // A temporary file renamed into place: a crash never leaves a truncated manifest. A failed
  // write leaves the old file, and the next check simply downloads more.
  (void)file::replaceAtomically(deps_.preference.dataPath() + "/manifest.json", text);
}

Result<uint64_t> GameUpdate::getDataDirFreeSpace(const std::string& folder) {
  return deps_.services.platform->freeSpace(folder);
}

}  // namespace vm
