// The data folder operations of the settings: move the installation, erase it, open the folder.
#include <filesystem>
#include <system_error>

#include "launcher/app/app.h"
#include "launcher/app/folder_paths.h"
#include "launcher/app/manifest_journal.h"
#include "launcher/base/file.h"
#include "launcher/base/path.h"
#include "launcher/utils/file_copy.h"
#include "launcher/utils/tree_cleanup.h"

namespace vm {

namespace fs = std::filesystem;

namespace {

constexpr const char* kManifestName = "manifest.json";
constexpr const char* kGameFolderName = "game";
// Entries of the old game folder the log line names; the count covers the rest.
constexpr size_t kLeftNamesShown = 5;

bool existsReadable(const fs::path& p) {
  return file::status(path::toUtf8(p)).ok();
}

}  // namespace

ChangeDataDirResult App::ChangeDataDir(std::string title) {
  const std::string current = preference.dataPath();
  ChangeDataDirResult result{false, false, current};

  auto* shell = context();
  Result<std::string> picked =
      shell ? shell->pickFolder(title) : Result<std::string>(makeError("no window to ask from"));
  if (!picked || picked->empty() || folders::sameFolder(*picked, current)) {
    result.IsSuccess = true;
    return result;
  }
  // Taken once the dialog is answered: a dialog left open must not hold up every other
  // operation.
  std::lock_guard busy(longOperation);
  // A relative answer would mean another folder in a later run started elsewhere.
  std::string chosen = *picked;
  if (std::error_code ec; path::fromUtf8(chosen).is_relative()) {
    const fs::path absolute = fs::absolute(path::fromUtf8(chosen), ec);
    if (!ec) chosen = path::toUtf8(absolute);
  }

  if (auto moved = moveDataDir(chosen); !moved) {
    log("ChangeDataDir Failed", current, chosen, moved.error().message);
    return result;
  }
  result = {true, true, chosen};  // moveDataDir made it the data folder
  return result;
}

Result<void> App::moveDataDir(const std::string& newDataPath) {
  const fs::path oldDir = path::fromUtf8(preference.dataPath());
  const fs::path newDir = path::fromUtf8(newDataPath);
  const fs::path oldGame = oldDir / kGameFolderName;
  const fs::path newGame = newDir / kGameFolderName;

  // One game folder inside the other would copy a tree into itself, or delete the copy with
  // the original: refused before anything is touched.
  if (folders::isWithin(path::toUtf8(newGame), path::toUtf8(oldGame)) ||
      folders::isWithin(path::toUtf8(oldGame), path::toUtf8(newGame)))
    return makeError("the new and the old game folder lie inside one another");

  (void)file::makeFolders(path::toUtf8(newDir));
  // Even with nothing to move, a data folder that cannot exist is no success.
  if (auto st = file::status(path::toUtf8(newDir)); !st || st->kind != file::Kind::Folder)
    return makeError("cannot create " + path::toUtf8(newDir));

  const fs::path oldManifest = oldDir / kManifestName;
  const bool hasManifest = existsReadable(oldManifest);
  if (hasManifest) {
    if (auto r = copyFile(path::toUtf8(oldManifest), path::toUtf8(newDir / kManifestName)); !r)
      return r;
  }
  // The records an interrupted update journaled belong to the manifest and go with it.
  const fs::path oldJournal = oldDir / kManifestJournalName;
  const bool hasJournal = existsReadable(oldJournal);
  if (hasJournal) {
    if (auto r = copyFile(path::toUtf8(oldJournal), path::toUtf8(newDir / kManifestJournalName));
        !r)
      return r;
  }

  const bool hasGame = existsReadable(oldGame);
  std::vector<std::string> copied;
  if (hasGame) {
    auto r = services.platform->copyTree(path::toUtf8(oldGame), path::toUtf8(newGame));
    if (!r) return r.error();
    copied = std::move(*r);
  }

  // Nothing of the old installation goes before its copy is on the disk: after a power cut the
  // copies could otherwise read as zeros with the right size and time, and pass a quick check.
  if (auto r = services.platform->flushVolume(path::toUtf8(newDir)); !r) return r;

  // The new folder is whole: it is the data folder from here on, and saved at once, so that a
  // launcher that ends without its shutdown, even while the old files are being removed, finds
  // it at its next start. The last check described the installation, which moved with it.
  preference.setDataPath(path::toUtf8(newDir));
  savePreferences();
  gameUpdate.dataFolderMoved(path::toUtf8(oldDir), path::toUtf8(newDir));

  if (hasGame) {
    // Only what went across goes: what the copy left out may be the game's own user data.
    // Whatever stays is named once; the move counts as done.
    const auto left = removeCopiedFiles(path::toUtf8(oldGame), copied);
    if (!left.empty()) {
      std::string names;
      for (size_t i = 0; i < left.size() && i < kLeftNamesShown; ++i)
        names += (i ? " " : "") + json::write(left[i]);
      if (left.size() > kLeftNamesShown) names += " ...";
      log("ChangeDataDir kept", left.size(), "entries that were not moved in",
          path::toUtf8(oldGame) + ":", names);
    }
  }
  // The old manifest goes only once the game folder is across: after a failed copy the old
  // installation is still whole and checks as it did before.
  if (hasManifest) (void)file::removeFile(path::toUtf8(oldManifest));
  if (hasJournal) (void)file::removeFile(path::toUtf8(oldJournal));
  return {};
}

void App::ClearData() {
  std::lock_guard busy(longOperation);
  gameUpdate.forgetCheck();
  const fs::path dir = path::fromUtf8(preference.dataPath());
  (void)file::removeTree(path::toUtf8(dir / kGameFolderName));
  (void)file::removeFile(path::toUtf8(dir / kManifestName));
  (void)file::removeFile(path::toUtf8(dir / kManifestJournalName));
}

void App::ExploreDataDir() {
  services.platform->explore(preference.dataPath());
}

}  // namespace vm
