// The game update's state outside the check and the download: the pause flag, the working
// manifest's version and its file.
#include "launcher/app/game_update.h"
#include "launcher/manifest/data_folder.h"

#include <algorithm>

#include "launcher/base/file.h"
#include "launcher/base/path.h"
#include "launcher/base/task_group.h"

namespace vm {

namespace {

// Threads that flush verified files at once at most, and the files each takes at least. Once
// the data is on its way, a flush mostly waits for the file's own metadata write and the disk's
// cache flush, which the disk serves together. More threads make a whole update no faster and
// cost CPU per file (the flushes contend in the system).
constexpr size_t kFlushThreads = 8;
constexpr size_t kFilesPerFlushThread = 8;

}  // namespace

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

void GameUpdate::recordVerified() {
  // The journal is flushed only after the files it names: after a power cut a file that the
  // disk lost would otherwise pass the quick check by its size and time. (Its records were
  // written at once, so the system may still write their page earlier on its own.) The files
  // of all the requests one call serves are flushed together, then the journal once, on the
  // writer's thread rather than the download's.
  std::vector<Verified> batch;
  {
    std::lock_guard lock(manifestMutex_);
    batch.swap(unflushed_);
  }
  if (batch.empty()) return;
  // Every file's data is sent to the disk first, from this one thread in the order the files
  // were written: the writes then reach the disk as one run that it merges into long requests
  // (the threads' shares started side by side are slower). The files are then flushed
  // on a few threads at once, so the disk completes their metadata writes and cache flushes
  // together rather than one file after the other.
  if (batch.size() > 1)
    for (auto& verified : batch) verified.file.startFlush();
  std::vector<Result<void>> results(batch.size());
  const auto flushShare = [&](size_t from, size_t to) {
    for (size_t i = from; i < to; ++i) {
      auto r = deps_.services.platform->flushFile(batch[i].file, batch[i].path);
      // Closed here rather than when it goes, so that a late write error is seen too.
      if (auto closed = batch[i].file.close(); r && !closed) r = closed.error();
      results[i] = std::move(r);
    }
  };
  const size_t threads = std::clamp<size_t>(batch.size() / kFilesPerFlushThread, 1, kFlushThreads);
  const size_t share = (batch.size() + threads - 1) / threads;
  {
    TaskGroup group;  // waits for every share on the way out of this block
    for (size_t from = share; from < batch.size(); from += share) {
      const size_t to = std::min(batch.size(), from + share);
      if (!group.start([&flushShare, from, to] { flushShare(from, to); })) flushShare(from, to);
    }
    flushShare(0, std::min(share, batch.size()));
  }
  for (size_t i = 0; i < batch.size(); ++i) {
    if (results[i]) continue;
    // Left out of the manifest, and its journal record overruled by one whose time matches no
    // file, so the next check fetches it again.
    log("UpdateGame", "flush", results[i].error().message);
    ManifestEntry again = batch[i].source->Paks[batch[i].index];
    again.FastVerify = 0;
    if (journal_.isOpen())
      if (auto appended = journal_.append(again); !appended) journalFailed(appended.error());
  }
  if (auto r = journal_.sync(); !r) journalFailed(r.error());
  std::lock_guard lock(manifestMutex_);
  for (size_t i = 0; i < batch.size(); ++i)
    if (results[i]) manifest_.append(batch[i].source, batch[i].index, batch[i].fastVerify);
}

void GameUpdate::journalFailed(const Error& error) {
  log("UpdateGame", "journal", error.message);
  if (error.noSpace) journalOutOfRoom_ = true;
}

Result<void> GameUpdate::saveManifest(bool setVersion) {
  recordVerified();
  const std::string dataPath = deps_.preference.dataPath();
  // A temporary file renamed into place: a crash never leaves a truncated manifest. The text
  // goes into it piece by piece, so a manifest of many entries is never held as a whole text;
  // the lock is held while it is encoded, not while the file is flushed.
  ManifestIdentity written;  // what the next journal names as the manifest it extends
  const auto write = [&](file::File& f) -> Result<void> {
    std::lock_guard lock(manifestMutex_);
    written = {};
    return manifest_.write(setVersion ? nextVersion_ : manifest_.Version,
                           [&](std::string_view piece) {
                             written.add(piece);
                             return f.writeAll(piece);
                           });
  };
  if (auto r = file::replaceAtomically(DataFolder(dataPath).manifest(), write); !r) return r;
  // The manifest holds every record of the journal now; a crash before this line leaves a
  // journal that names the manifest before it, which no reader folds into this one.
  journal_.remove(dataPath, written);
  if (setVersion) {
    std::lock_guard lock(manifestMutex_);
    manifest_.Version = nextVersion_;
  }
  return {};
}

void GameUpdate::dataFolderMoved(const std::string& from, const std::string& to) {
  std::lock_guard run(runMutex_);
  if (checkedDataPath_ == from) checkedDataPath_ = to;
}

void GameUpdate::forgetCheck() {
  std::lock_guard run(runMutex_);
  checkedDataPath_.reset();
}

Result<uint64_t> GameUpdate::getDataDirFreeSpace(const std::string& folder) {
  return deps_.services.platform->freeSpace(folder);
}

}  // namespace vm
