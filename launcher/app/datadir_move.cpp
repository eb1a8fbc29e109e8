#include "launcher/app/datadir_move.h"

#include <algorithm>
#include <unordered_set>

#include "launcher/app/folder_paths.h"
#include "launcher/base/file.h"
#include "launcher/base/path.h"
#include "launcher/manifest/data_folder.h"
#include "launcher/manifest/journal.h"
#include "launcher/utils/tree_copy.h"

namespace vm {

namespace {

// A record lists no more than the paths of one installation.
constexpr size_t kMaxRecordBytes = size_t(64) << 20;

// What a move from `from` writes below the new folder, relative to it: the manifest and its
// journal where `from` has them, every file the tree copy takes from its game folder, and the
// folders above those files.
struct MovedPaths {
  std::vector<std::string> files;
  std::vector<std::string> folders;  // deepest first
};

bool isRegular(const std::string& path) {
  auto st = file::linkStatus(path);
  return st && st->kind == file::Kind::Regular;
}

Result<MovedPaths> movedPaths(const std::string& from) {
  MovedPaths out;
  for (const char* name : {kLocalManifestName, kManifestJournalName})
    if (file::status(path::join(from, name))) out.files.push_back(name);
  const std::string game = DataFolder(from).game();
  if (!file::status(game)) return out;
  auto listed = listTreeCopy(game);
  if (!listed) return listed.error();
  std::unordered_set<std::string> folders{kGameFolderName};
  for (const auto& relative : listed->files) {
    const std::string name = std::string(kGameFolderName) + "/" + relative;
    for (size_t cut = name.rfind('/'); cut != std::string::npos && cut > 0;
         cut = name.rfind('/', cut - 1))
      if (!folders.insert(name.substr(0, cut)).second) break;  // its parents are in too
    out.files.push_back(name);
  }
  out.folders.assign(folders.begin(), folders.end());
  std::sort(out.folders.begin(), out.folders.end(),
            [](const std::string& a, const std::string& b) { return a.size() > b.size(); });
  return out;
}

// `relative` has a copy below `to`: a file of the same size at the same place.
bool hasCopy(const std::string& from, const std::string& to, const std::string& relative) {
  auto source = file::linkStatus(path::join(from, relative));
  auto copy = file::linkStatus(path::join(to, relative));
  return source && copy && source->kind == file::Kind::Regular &&
         copy->kind == file::Kind::Regular && source->size == copy->size;
}

}  // namespace

Result<void> checkMovable(const std::string& from, const std::string& to) {
  const std::string oldGame = DataFolder(from).game(), newGame = DataFolder(to).game();
  if (folders::isWithin(newGame, oldGame) || folders::isWithin(oldGame, newGame))
    return makeError("the new and the old game folder lie inside one another");
  return {};
}

Result<DataMoveRecord> recordDataMove(const std::string& from, const std::string& to) {
  auto paths = movedPaths(from);
  if (!paths) return paths.error();
  DataMoveRecord record{from, to, {}};
  // Nothing below a game folder that is not there yet (the common case) needs a look.
  const bool hasGame = file::linkStatus(DataFolder(to).game()).ok();
  for (const auto* list : {&paths->files, &paths->folders})
    for (const auto& p : *list)
      if ((hasGame || p.rfind(kGameFolderName, 0) != 0) && file::linkStatus(path::join(to, p)))
        record.Existed.push_back(p);
  std::sort(record.Existed.begin(), record.Existed.end());
  return record;
}

std::string dataMoveRecordPath(const std::string& exePath) {
  return path::join(exePath, kDataMoveRecordName);
}

Result<void> writeDataMoveRecord(const std::string& exePath, const DataMoveRecord& record) {
  return file::replaceAtomically(dataMoveRecordPath(exePath), json::write(record));
}

Result<DataMoveRecord> readDataMoveRecord(const std::string& exePath) {
  auto text = file::readWhole(dataMoveRecordPath(exePath), kMaxRecordBytes);
  if (!text) return text.error();
  DataMoveRecord record;
  if (auto r = json::readInto(*text, record, json::Mode::Strict); !r) return r.error();
  if (record.From.empty() || record.To.empty()) return makeError("it names no folders");
  if (folders::sameFolder(record.From, record.To)) return makeError("it names one folder twice");
  if (auto r = checkMovable(record.From, record.To); !r) return r.error();
  return record;
}

void removeDataMoveRecord(const std::string& exePath) {
  (void)file::removeFile(dataMoveRecordPath(exePath));
}

Result<size_t> undoDataMove(const DataMoveRecord& record) {
  auto paths = movedPaths(record.From);
  if (!paths) return paths.error();
  const std::unordered_set<std::string> existed(record.Existed.begin(), record.Existed.end());
  size_t removed = 0;
  for (const auto& p : paths->files) {
    const std::string target = path::join(record.To, p);
    // A file cut off mid-copy has its own size: whatever lies at the place goes.
    if (!existed.contains(p) && isRegular(target) && file::removeFile(target)) ++removed;
  }
  for (const auto& p : paths->folders)
    if (!existed.contains(p)) (void)file::removeEmptyFolder(path::join(record.To, p));
  return removed;
}

Result<MovedFiles> movedFiles(const DataMoveRecord& record) {
  MovedFiles out;
  const std::string oldGame = DataFolder(record.From).game();
  out.hasGame = file::status(oldGame).ok();
  if (out.hasGame) {
    auto listed = listTreeCopy(oldGame);
    if (!listed) return listed.error();
    const std::string newGame = DataFolder(record.To).game();
    for (auto& relative : listed->files)
      if (hasCopy(oldGame, newGame, relative)) out.game.push_back(std::move(relative));
    for (auto& relative : listed->folders) {
      auto copy = file::linkStatus(path::join(newGame, relative));
      if (copy && copy->kind == file::Kind::Folder) out.gameFolders.push_back(std::move(relative));
    }
  }
  out.manifest = hasCopy(record.From, record.To, kLocalManifestName);
  out.journal = hasCopy(record.From, record.To, kManifestJournalName);
  return out;
}

}  // namespace vm
