// The data folder operations of the settings: move the installation, erase it, open the folder.
#include <filesystem>
#include <system_error>

#include "launcher/app/app.h"
#include "launcher/app/datadir_move.h"
#include "launcher/app/folder_paths.h"
#include "launcher/base/file.h"
#include "launcher/base/path.h"
#include "launcher/manifest/data_folder.h"
#include "launcher/manifest/journal.h"
#include "launcher/utils/file_copy.h"
#include "launcher/utils/tree_cleanup.h"

namespace vm {

namespace fs = std::filesystem;

namespace {

// Entries of the old game folder the log line names; the count covers the rest.
constexpr size_t kLeftNamesShown = 5;

bool existsReadable(const std::string& p) {
  return file::status(p).ok();
}

}  // namespace

ChangeDataDirResult App::ChangeDataDir(std::string title) {
  const std::string current = preference.dataPath();
  ChangeDataDirResult result{false, false, current};

  auto* shell = context();
  // The dialog opens where the data is, or would be before the first download made the folder.
  Result<std::string> picked = shell ? shell->pickFolder(title, folders::nearestExisting(current))
                                     : Result<std::string>(makeError("no window to ask from"));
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
  const std::string oldPath = preference.dataPath();
  const fs::path oldDir = path::fromUtf8(oldPath);
  const fs::path newDir = path::fromUtf8(newDataPath);
  const DataFolder oldFolder(oldPath), newFolder(path::toUtf8(newDir));

  // Refused before anything is touched.
  if (auto r = checkMovable(oldPath, newDataPath); !r) return r;

  (void)file::makeFolders(path::toUtf8(newDir));
  // Even with nothing to move, a data folder that cannot exist is no success.
  if (auto st = file::status(path::toUtf8(newDir)); !st || st->kind != file::Kind::Folder)
    return makeError("cannot create " + path::toUtf8(newDir));

  // On the disk before the first file is written: from here on a launcher that is killed
  // finishes or undoes the move at its next start.
  auto record = recordDataMove(oldPath, newDataPath);
  if (!record) return record.error();
  if (auto r = writeDataMoveRecord(exePath, *record); !r)
    return makeError("cannot record the move: " + r.error().message);

  const bool hasManifest = existsReadable(oldFolder.manifest());
  // The records an interrupted update journaled belong to the manifest and go with it.
  const bool hasJournal = existsReadable(oldFolder.journal());
  const bool hasGame = existsReadable(oldFolder.game());
  std::vector<std::string> copied;
  const auto copy = [&]() -> Result<void> {
    if (hasManifest) {
      if (auto r = copyFile(oldFolder.manifest(), newFolder.manifest()); !r) return r;
    }
    if (hasJournal) {
      if (auto r = copyFile(oldFolder.journal(), newFolder.journal()); !r) return r;
    }
    if (hasGame) {
      auto r = services.platform->copyTree(oldFolder.game(), newFolder.game());
      if (!r) return r.error();
      copied = std::move(*r);
    }
    // Nothing of the old installation goes before its copy is on the disk: after a power cut
    // the copies could otherwise read as zeros with the right size and time, and pass a quick
    // check.
    return services.platform->flushVolume(path::toUtf8(newDir));
  };
  // A move that fails takes back what it copied: the old installation is whole and stays the
  // data folder.
  const auto abandon = [&] {
    (void)undoDataMove(*record);
    removeDataMoveRecord(exePath);
  };
  if (auto r = copy(); !r) {
    abandon();
    return r;
  }

  // The new folder is whole: it is the data folder from here on, and saved at once, so that a
  // launcher that ends without its shutdown, even while the old files are being removed, finds
  // it at its next start, and finishes the move. The last check described the installation,
  // which moved with it.
  preference.setDataPath(path::toUtf8(newDir));
  if (auto r = savePreferences(); !r) {
    // The old installation is still whole. With the old folder named again the copy goes;
    // otherwise the record stays, and the next start goes by the folder preference.json names.
    preference.setDataPath(oldPath);
    if (savePreferences()) abandon();
    return makeError("cannot save preference.json: " + r.error().message);
  }
  gameUpdate.dataFolderMoved(oldPath, path::toUtf8(newDir));
  removeMovedData(oldPath, {std::move(copied), hasGame, {}, hasManifest, hasJournal});
  removeDataMoveRecord(exePath);
  return {};
}

void App::removeMovedData(const std::string& oldPath, const MovedFiles& moved) {
  const DataFolder oldFolder(oldPath);
  if (moved.hasGame) {
    const std::string oldGame = oldFolder.game();
    // Only what went across goes: what the copy left out may be the game's own user data.
    // Whatever stays is named once; the move counts as done.
    const auto left = removeCopiedFiles(oldGame, moved.game, moved.gameFolders);
    if (!left.empty()) {
      std::string names;
      for (size_t i = 0; i < left.size() && i < kLeftNamesShown; ++i)
        names += (i ? " " : "") + json::write(left[i]);
      if (left.size() > kLeftNamesShown) names += " ...";
      log("ChangeDataDir kept", left.size(), "entries that were not moved in", oldGame + ":",
          names);
    }
  }
  // The old manifest goes only once the game folder is across: after a failed copy the old
  // installation is still whole and checks as it did before.
  if (moved.manifest) (void)file::removeFile(oldFolder.manifest());
  if (moved.journal) (void)file::removeFile(oldFolder.journal());
}

void App::resumeDataDirMove() {
  const std::string recordPath = dataMoveRecordPath(exePath);
  (void)file::removeStaleTemporaries(recordPath);
  if (file::absent(recordPath)) return;
  auto record = readDataMoveRecord(exePath);
  // Whatever such a record names is left alone.
  if (!record) {
    log("ChangeDataDir move record", recordPath, "unreadable, removed:", record.error().message);
    removeDataMoveRecord(exePath);
    return;
  }
  const std::string dataPath = preference.dataPath();
  const std::string move =
      "ChangeDataDir interrupted move from " + record->From + " to " + record->To;
  if (folders::sameFolder(dataPath, record->From)) {
    if (auto removed = undoDataMove(*record))
      log(move, "undone:", *removed, "files removed from", record->To);
    else
      log(move, "not undone:", removed.error().message);
  } else if (folders::sameFolder(dataPath, record->To)) {
    if (auto moved = movedFiles(*record)) {
      log(move, "finished:", moved->count(), "files removed from", record->From);
      removeMovedData(record->From, *moved);
    } else {
      log(move, "not finished:", moved.error().message);
    }
  } else {
    log("ChangeDataDir move record from", record->From, "to", record->To,
        "names neither the data folder", dataPath + ": removed");
  }
  removeDataMoveRecord(exePath);
}

void App::ClearData() {
  std::lock_guard busy(longOperation);
  gameUpdate.forgetCheck();
  const DataFolder folder(preference.dataPath());
  (void)file::removeTree(folder.game());
  (void)file::removeFile(folder.manifest());
  (void)file::removeFile(folder.journal());
}

void App::ExploreDataDir() {
  services.platform->explore(preference.dataPath());
}

}  // namespace vm
