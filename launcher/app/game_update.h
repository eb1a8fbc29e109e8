#pragma once
// The game content update: the check of the installed files against a content server's
// manifest (game_check.cpp) and the download of what the check listed (download.cpp). It holds
// the download list, the working manifest and the progress of the update; the App's bound
// methods delegate to it.
#include <atomic>
#include <chrono>
#include <cstdint>
#include <functional>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

#include "launcher/app/app_services.h"
#include "launcher/app/config.h"
#include "launcher/app/crc_prefetch.h"
#include "launcher/app/download_list.h"
#include "launcher/app/preference.h"
#include "launcher/app/progress_meter.h"
#include "launcher/app/records.h"
#include "launcher/app/try_rule.h"
#include "launcher/base/file.h"
#include "launcher/base/json.h"
#include "launcher/base/log.h"
#include "launcher/base/result.h"
#include "launcher/base/stop_signal.h"
#include "launcher/manifest/entry.h"
#include "launcher/manifest/journal.h"
#include "launcher/manifest/listing.h"
#include "launcher/manifest/working_manifest.h"

namespace vm {

namespace http {
class Client;
}
class SpeedPacer;
class DiskWriter;
class PartialRecord;
struct TransferStart;
class ManifestWriter;
class DataFolder;
class GameFolder;
struct AppTestPeer;

// Time allowed for one block of a game file's body.
inline constexpr std::chrono::milliseconds kBlockTimeout{10000};

class GameUpdate {
 public:
  // What the update works with; the App owns all of it and outlives the update.
  struct Deps {
    const AppServices& services;        // clock, platform (free space), logger
    const Config& config;               // whether updates are on, the content servers
    const PreferenceStore& preference;  // the data folder, the speed limit (read every block)
    const StopSignal& quitting;         // ends a paused or running download
    std::function<void(std::string_view name, std::string payloadJson)> emit;  // to the page
    std::function<void()> stopProtectService;
    const BuildSettings& settings;  // the transfers in flight at once, and delta updates
  };

  explicit GameUpdate(Deps deps);
  GameUpdate(const GameUpdate&) = delete;
  GameUpdate& operator=(const GameUpdate&) = delete;

  // The bound methods' work; one check or update runs at a time (a second one waits).
  CheckGameUpdateResult check(bool fullCheck);
  UpdateGameResult update();
  // Any time, from any thread: flips the pause flag and answers its new value.
  bool pauseOrResume();

  // The working manifest's version, read whole (from any thread).
  std::string contentVersion() const;
  // Bytes of the files verified since the last check (from any thread).
  int64_t downloadedBytes() const { return downloaded_.load(); }

  // Records the files verified so far (recordVerified), writes the whole working manifest to
  // manifest.json and removes the journal it now holds; with setVersion it carries the next
  // version, which the working manifest takes only once the file is written.
  Result<void> saveManifest(bool setVersion);
  // Flushes the files verified since the last call to the disk, then the journal that names
  // them, and adds those that got there to the working manifest.
  void recordVerified();

  // The data folder was moved whole: a check of the old folder now counts for the new one.
  void dataFolderMoved(const std::string& from, const std::string& to);
  // The installation was erased: the last check no longer describes what is on disk.
  void forgetCheck();
  std::optional<ManifestListing> downloadGameManifest(const std::string& url);
  Result<uint64_t> getDataDirFreeSpace(const std::string& folder);

 private:
  friend struct AppTestPeer;

  // What a transferred file's try learnt: the CRC-32 of what was written (none when the body
  // ran past the entry's size), the file's modification time in seconds (or why it could not
  // be read), and the file, still open so that the flush before its record needs no second open.
  struct Received {
    std::optional<uint32_t> crc;
    std::variant<int64_t, std::string> modified;
    file::File file;
  };
  struct UpdateRun;
  struct Lane;
  // One try of one file on one lane; run by update() with the run lock held.
  bool download(UpdateRun& run, Lane& lane, const std::string& url, const std::string& path,
                const ManifestEntry& entry, Received& received);
  // Sends the try's request, for the rest of the file when a try before it left part of it, and
  // opens the file to write; false when the try failed (logged).
  bool openTransfer(http::Client& client, PartialRecord& partials, const std::string& url,
                    const std::string& path, const ManifestEntry& entry, TransferStart& transfer);
  // The same try for a file whose old copy is at `path`, rebuilt from the blocks it holds and
  // the rest fetched by ranges from `server`; none where the whole file is the way (no index,
  // no old copy, a server that cannot serve it, a rebuild that failed its CRC-32).
  std::optional<bool> rebuildFromBlocks(UpdateRun& run, Lane& lane, const std::string& server,
                                        const ManifestEntry& entry, const std::string& path,
                                        Received& received);
  // The check's steps, run by check() with the run lock held.
  struct InstalledSide;
  struct CheckDecision;
  // Forgets the last check, its list and its progress.
  void startCheck();
  void readInstalledSide(const DataFolder& folder, const GameFolder& game,
                         InstalledSide& installed);
  std::optional<ManifestListing> fetchRemoteManifest();
  // The rules for every remote entry: kept, downloaded (and why), and the local ones now obsolete.
  CheckDecision decideDownloads(const DownloadList::Source& source, InstalledSide& installed,
                                const DataFolder& folder, bool fullCheck);
  void removeObsolete(const GameFolder& game, const ManifestListing& local,
                      const std::vector<uint32_t>& obsolete);

  // The update's steps, run by update() with the run lock held. Each answers the update's
  // failure code, or none to go on.
  // The transfers in settings, 1 to 16.
  size_t downloadConnections() const;
  // The list one file after the other, on one lane; `done` counts the verified ones, which
  // lead the list.
  const char* fetchOneByOne(UpdateRun& run, size_t& done);
  // The list with a file in flight on every lane, started in list order; `verified` marks the
  // verified entries by list index.
  const char* fetchInParallel(UpdateRun& run, std::vector<char>& verified);
  // Free space, the protection service stopped, the first manifest write and the journal.
  const char* prepareUpdate(const std::string& dataPath);
  // The quit, a journal without room, or no server to fetch from.
  const char* stopBeforeTry(const UpdateRun& run);
  // One try of list entry `index` from `server`; a verified file is recorded at once.
  TryOutcome fetchFile(UpdateRun& run, Lane& lane, size_t index, size_t server);
  void keepVerified(UpdateRun& run, Lane& lane, size_t index, const std::string& target,
                    Received& received);
  void forgetFolder(UpdateRun& run, Lane& lane);
  // The writer flushed and the final manifest, carrying the next version, written.
  const char* finishUpdate(ManifestWriter& writer);
  // Waits, while the speed limit is on, until `bytes` more are due on the update's schedule.
  void pace(UpdateRun& run, uint64_t bytes);
  // The lane's try now counts `bytes` in downloading_; bytes already on disk do not count
  // towards the speed.
  void countLane(Lane& lane, int64_t bytes, bool alreadyOnDisk);
  // The speed sample and the throttled progress event; run by download() after every block.
  void updateGameProgress();
  // One progress event with the counts as they are, sent when the download ends with an error.
  void lastGameProgress();
  // Logs a failed journal write, on either thread; one that found no room on the volume stops
  // the update before its next file.
  void journalFailed(const Error& error);

  template <class... T>
  void log(const T&... items) {
    deps_.services.logger->write(joinLogItems(items...));
  }
  template <class T>
  void emit(std::string_view name, const T& payload) {
    deps_.emit(name, json::write(payload));
  }

  Deps deps_;

  // A verified file that the next manifest write flushes before it records the entry.
  struct Verified {
    DownloadList::Source source;
    uint32_t index = 0;      // of the entry in the source
    int64_t fastVerify = 0;  // the file's time
    std::string path;
    file::File file;
  };
  // Verified files waiting for their flush at most; past this the download waits for the
  // writer, so neither open handles nor the backlog grow without bound. Each holds a descriptor,
  // and with the rest of the process they stay below 256: Linux grows the descriptor table of a
  // process with threads past that only after an RCU grace period, which stalls the download.
  static constexpr size_t kMaxUnflushed = 224;

  mutable std::mutex manifestMutex_;  // guards the three below
  WorkingManifest manifest_;          // the working manifest
  std::string nextVersion_ = "--";
  std::vector<Verified> unflushed_;  // verified, not yet in the working manifest
  ManifestJournal journal_;          // open during an update

  // Held by check() and update() for their whole run: guards the download list, the meter and
  // the checked folder.
  std::mutex runMutex_;
  DownloadList downloadJobs_;
  ProgressMeter meter_;  // lastCheckSpeedTime, lastCheckSize, lastCheckSpeed, lastNotifyProgress
  // Guards the meter and the sums of the lanes' counts while transfers run side by side.
  std::mutex progressMutex_;
  // The data folder of the last check that got the remote manifest and built the list; the
  // working manifest describes nothing on disk without one.
  std::optional<std::string> checkedDataPath_;

  // Progress counts, written by the run and readable from anywhere.
  std::atomic<int64_t> totalUpdateSize_{0};
  std::atomic<int64_t> downloaded_{0};
  std::atomic<int64_t> downloading_{0};
  std::atomic<bool> pauseDownload_{false};
  // A journal write of this update found no room (set by the writer too).
  std::atomic<bool> journalOutOfRoom_{false};

  // Threads that read files at once in a full check; tests set it to compare with one.
  size_t crcWorkers_ = CrcPrefetch::defaultWorkers();
  TaskGroup::Threads threads_ = TaskGroup::Threads::Start;  // Refuse only in tests

  // The time allowed for one block; tests shorten it before an update to provoke a stall.
  std::chrono::milliseconds blockTimeout_ = kBlockTimeout;
};

}  // namespace vm
