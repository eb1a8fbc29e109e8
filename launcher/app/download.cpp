// The download engine: fetches the files the check listed, one after the other, verifies each
// by CRC-32 and records it in the local manifest as soon as it is verified.
#include <functional>
#include <optional>
#include <unordered_set>
#include <variant>

#include "launcher/app/disk_writer.h"
#include "launcher/app/events.h"
#include "launcher/app/game_update.h"
#include "launcher/app/partial_download.h"
#include "launcher/app/speed_pacer.h"
#include "launcher/app/try_rule.h"
#include "launcher/app/update_run.h"
#include "launcher/base/file.h"
#include "launcher/base/task_group.h"
#include "launcher/manifest/data_folder.h"
#include "launcher/manifest/writer.h"
#include "launcher/net/http_client.h"

namespace vm {

namespace {

constexpr int64_t kPausePollMs = 100;
constexpr uint64_t kFreeSpaceReserve = 2097152;
constexpr const char* kQuitText = "stopped: the launcher quits";
constexpr const char* kHaltText = "stopped: another file ended the update";

// A quit aborts the transfer in progress, however long its limits. While a transfer waits for
// bytes, `idle` runs at least twice a second, so the progress the page shows goes on and its
// speed falls to 0 rather than keeping the last figure of a server that stalled; it answers
// false to end the transfer.
http::ClientOptions downloadClientOptions(const StopSignal& quitting, std::function<bool()> idle) {
  http::ClientOptions o;
  o.stop = &quitting;
  o.onIdle = std::move(idle);
  o.idleEvery = std::chrono::milliseconds(500);
  o.noProxy = true;
  o.maxIdleConnections = 8;
  o.maxIdleSeconds = 3600;
  o.connectTimeout = std::chrono::seconds(10);
  o.headerTimeout = std::chrono::seconds(20);
  return o;
}

// The version of the manifest stored in the data folder, "--" when there is none to read.
std::string storedVersion(const std::string& dataPath) {
  auto stored = readLocalListing(dataPath);
  return stored ? stored->Version : "--";
}

}  // namespace

void GameUpdate::updateGameProgress() {
  // Transfers in flight side by side share the one meter.
  std::lock_guard lock(progressMutex_);
  const int64_t now = deps_.services.clock->nowMillis();
  const int64_t received = addSaturated(downloaded_.load(), downloading_.load());
  if (meter_.advance(now, received))
    emit(events::kGameUpdateProgress,
         UpdateProgress{totalUpdateSize_.load(), received, meter_.lastCheckSpeed});
}

void GameUpdate::lastGameProgress() {
  // Whatever the spacing: the figures behind an error are those the update ended with, not
  // the last ones the spacing let through.
  std::lock_guard lock(progressMutex_);
  emit(
      events::kGameUpdateProgress,
      UpdateProgress{totalUpdateSize_.load(), addSaturated(downloaded_.load(), downloading_.load()),
                     meter_.lastCheckSpeed});
}

void GameUpdate::pace(UpdateRun& run, uint64_t bytes) {
  Clock& clock = *deps_.services.clock;
  // An off limit is passed on as none, so the schedule starts afresh when it comes on again.
  const int64_t limit =
      deps_.preference.enableSpeedLimit() ? deps_.preference.maxDownloadSpeed() : 0;
  int64_t delay = 0;
  {
    // One schedule for every transfer: the limit holds for their sum.
    std::lock_guard lock(run.pacerMutex);
    delay = run.pacer.delayAfter(bytes, limit, clock.nowMicros());
  }
  (void)deps_.quitting.sleepMicros(clock, delay);
}

void GameUpdate::countLane(Lane& lane, int64_t bytes, bool alreadyOnDisk) {
  std::lock_guard lock(progressMutex_);
  // Bytes already on disk count as received, but not towards the speed, which counts only
  // what comes over the network.
  if (alreadyOnDisk) meter_.lastCheckSize += bytes - lane.bytes;
  downloading_ += bytes - lane.bytes;
  lane.bytes = bytes;
}

namespace {

// A transfer that broke off writes out what it received, so that a later try goes on after it
// (a write error here only shortens what there is to go on from).
void keepReceived(DiskWriter& disk) {
  (void)disk.finish();
}

}  // namespace

bool GameUpdate::download(UpdateRun& run, Lane& lane, const std::string& url,
                          const std::string& path, const ManifestEntry& entry, Received& received) {
  Clock& clock = *deps_.services.clock;
  const StopSignal& quitting = deps_.quitting;
  DiskWriter& disk = lane.disk;
  TransferStart start;
  if (!openTransfer(lane.client, run.partials, url, path, entry, start)) return false;
  // Released on every way out; a try abandoned mid-body aborts its transfer here at the latest.
  std::unique_ptr<http::Response> response = std::move(start.response);
  file::File target = std::move(start.target);
  // Every way out of a failed try leaves the file alone before it closes, so a next try may
  // open the same path.
  disk.begin(target, start.crc, start.offset);
  struct Abandon {
    DiskWriter& disk;
    ~Abandon() { disk.abandon(); }
  } abandon{disk};
  const int64_t size = entry.SizeInBytes;
  const auto kept = static_cast<int64_t>(start.offset);
  countLane(lane, kept, kept > 0);
  // The entry's size caps the body: a server that sends more, or never ends, is stopped before
  // the excess reaches the disk. Such a body is not the entry's file whatever its first bytes,
  // so the try counts as transferred with the wrong data, as a whole body's CRC-32 would say.
  const uint64_t cap = size > kept ? static_cast<uint64_t>(size - kept) : 0;
  uint64_t taken = 0;
  bool overlong = false;
  const http::Sink sink = [&](const char* data, size_t n) -> Result<void> {
    // A quit, or another file's end of the update, ends a flowing transfer within its block.
    if (quitting.stopping()) return makeError(kQuitText);
    if (run.halt.load()) return makeError(kHaltText);
    if (n > cap - taken) {
      overlong = true;
      return makeError("body longer than " + std::to_string(cap) + " bytes");
    }
    taken += n;
    return disk.put(data, n);
  };
  for (;;) {
    // While paused nothing is read and no block limit runs; the same response goes on after.
    if (pauseDownload_.load()) {
      while (pauseDownload_.load() && !quitting.stopping() && !run.halt.load())
        clock.sleepMillis(kPausePollMs);
      std::lock_guard lock(run.pacerMutex);
      run.pacer.resume(clock.nowMicros());
    }
    if (quitting.stopping()) {
      log("download", path, kQuitText);
      return false;
    }
    if (run.halt.load()) {
      log("download", path, kHaltText);
      return false;
    }

    // readBlock runs the transfer on this thread and aborts it on timeout, so when it returns
    // curl hands nothing more on; what the disk writer still holds is dropped on the way out.
    const http::Block block = response->readBlock(kDownloadBlockSize, blockTimeout_, sink);
    if (block.end == http::Block::End::Full || block.end == http::Block::End::EndOfStream) {
      countLane(lane, lane.bytes + block.n, false);
      updateGameProgress();
      // Every byte is paced, the last partial block included, so small files hold the limit.
      pace(run, static_cast<uint64_t>(block.n));
    }
    switch (block.end) {
      case http::Block::End::Timeout:
        log("download", path, "timeout");
        keepReceived(disk);
        return false;
      case http::Block::End::Error:
        log("download", path, block.error);
        // No CRC-32 stands for the body: it fails the entry's test.
        if (!overlong) keepReceived(disk);
        return overlong;
      case http::Block::End::EndOfStream: {
        // The rest goes to the disk with the flush before the file's record, on the writer.
        auto crc = disk.finish();
        if (!crc) {
          log("download", path, crc.error().message);
          return false;
        }
        received.crc = *crc;
        // The time the last write left, from the open file rather than a lookup of the path.
        if (auto st = target.status()) {
          received.modified = st->modified.seconds;
        } else {
          received.modified = st.error().message;
        }
        // Kept open for the flush before its record; that flush and close see a late write
        // error, which keeps the file out of the manifest.
        received.file = std::move(target);
        log("download", path, "OK");
        return true;
      }
      case http::Block::End::Full:
        break;
    }
  }
}

const char* GameUpdate::prepareUpdate(const std::string& dataPath) {
  // The protection service is stopped beside the preparations below, none of which touches a
  // game file; the first file waits for it, and every way out before that too.
  std::optional<TaskGroup> serviceStop(std::in_place);
  if (!serviceStop->start([this] { deps_.stopProtectService(); })) deps_.stopProtectService();

  auto freeBytes = getDataDirFreeSpace(dataPath);
  if (!freeBytes) return "Tip_Error5";
  // Unsigned arithmetic on purpose: the comparison is of 64-bit unsigned byte counts.
  const uint64_t needed = static_cast<uint64_t>(totalUpdateSize_.load()) -
                          static_cast<uint64_t>(downloaded_.load()) + kFreeSpaceReserve;
  if (*freeBytes < needed) return "Tip_Error6";

  {
    // Room for every entry at once: a long list then grows without copies of itself.
    std::lock_guard lock(manifestMutex_);
    manifest_.reserve(manifest_.size() + downloadJobs_.size());
  }
  // The whole manifest at the start, so the journal starts empty beside it. Without a journal
  // the update goes on; only a crash would then cost more than the file in progress. A volume
  // with no room for either could not record a file fetched: nothing is fetched then.
  journalOutOfRoom_ = false;
  if (auto saved = saveManifest(false); !saved) {
    log("UpdateGame", "save manifest failed", saved.error().message);
    if (saved.error().noSpace) return "Tip_Error6";
  } else if (auto opened = journal_.open(dataPath); !opened) {
    journalFailed(opened.error());
  }
  return nullptr;  // the service is stopped on the way out
}

const char* GameUpdate::stopBeforeTry(const UpdateRun& run) {
  // The journal found no room (here or on the writer): the files verified so far are kept.
  if (journalOutOfRoom_.load()) return "Tip_Error6";
  if (run.servers.empty()) {
    log("UpdateGame", "no content server configured");
    return "Tip_Error3";
  }
  // A quit ends the update at once: no further try, no further file.
  if (deps_.quitting.stopping()) {
    log("UpdateGame", kQuitText);
    return "Tip_Error3";
  }
  return nullptr;
}

TryOutcome GameUpdate::fetchFile(UpdateRun& run, Lane& lane, size_t index, size_t server) {
  const ManifestEntry& entry = downloadJobs_[index];
  const std::string url = run.servers[server] + run.pathOffset + "/" + std::string(entry.Name);
  const std::string target = DataFolder(run.dataPath).gameFile(entry.Name);
  // Cut at the system's separators, which the path is joined with. A failure here shows as a
  // failed open in the try. Each folder is made once per update: files of one folder mostly
  // follow one another.
  std::string folder = file::parentFolder(target);
  if (folder != lane.lastFolder) {
    std::lock_guard lock(run.folderMutex);
    if (run.madeFolders.insert(folder).second) (void)file::makeFolders(folder);
  }
  lane.lastFolder = std::move(folder);

  // No file is created while the writer flushes: side by side, file creations and flushes
  // slow each other down, and one after the other is faster.
  run.writer.waitWhileWriting();
  Received received;
  // Bytes a broken transfer of this entry left go on first; else an old copy gives its blocks.
  const std::optional<bool> rebuilt =
      run.partials.offer(entry, target)
          ? std::nullopt
          : rebuildFromBlocks(run, lane, run.servers[server], entry, target, received);
  if (!(rebuilt ? *rebuilt : download(run, lane, url, target, entry, received))) {
    forgetFolder(run, lane);
    return TryOutcome::TransferFailed;
  }
  // Bytes that failed their test, or made the file, are never gone on from.
  run.partials.end(entry);
  if (received.crc && *received.crc != entry.CRC)
    log("UpdateGame", "crc", target, "expected", entry.CRC, "actual", *received.crc);
  if (received.crc != entry.CRC) {
    forgetFolder(run, lane);
    return TryOutcome::BadData;
  }
  keepVerified(run, lane, index, target, received);
  return TryOutcome::Verified;
}

void GameUpdate::forgetFolder(UpdateRun& run, Lane& lane) {
  // The next try makes the folder again, in case it went away meanwhile.
  {
    std::lock_guard lock(run.folderMutex);
    run.madeFolders.erase(lane.lastFolder);
  }
  lane.lastFolder.clear();
}

void GameUpdate::keepVerified(UpdateRun& run, Lane& lane, size_t index, const std::string& target,
                              Received& received) {
  // The verified entries leave the list on the way out.
  ManifestEntry verified = downloadJobs_[index];
  if (const auto* seconds = std::get_if<int64_t>(&received.modified)) {
    verified.FastVerify = *seconds;
  } else {
    // 0 never matches a real file time, so the next check downloads the file again.
    log("UpdateGame", "stat", std::get<std::string>(received.modified));
    verified.FastVerify = 0;
  }
  const int64_t size = verified.SizeInBytes;
  // At once, so a killed process keeps the record; it is flushed after the file.
  if (journal_.isOpen())
    if (auto appended = journal_.append(verified); !appended) journalFailed(appended.error());
  size_t backlog = 0;
  {
    // Recorded by the writer once the file is flushed.
    std::lock_guard lock(manifestMutex_);
    unflushed_.push_back({downloadJobs_.source(), downloadJobs_.indexOf(index), verified.FastVerify,
                          target, std::move(received.file)});
    backlog = unflushed_.size();
  }
  {
    std::lock_guard lock(progressMutex_);
    downloaded_ = addSaturated(downloaded_.load(), size);
    downloading_ -= lane.bytes;
    lane.bytes = 0;
  }
  run.writer.request();
  // Every transfer holds a file and a connection open besides those waiting.
  if (backlog + 2 * run.lanes.size() >= kMaxUnflushed + 2) run.writer.flush();
}

const char* GameUpdate::finishUpdate(ManifestWriter& writer) {
  writer.flush();
  // Only this write carries the new version; without it the next check starts over from "--".
  // A failure is tried once more, then answered as a failed update the page can retry.
  auto final = saveManifest(true);
  if (!final) final = saveManifest(true);
  if (!final) {
    log("UpdateGame", "save manifest failed", final.error().message);
    return final.error().noSpace ? "Tip_Error6" : "Tip_Error3";
  }
  return nullptr;
}

const char* GameUpdate::fetchOneByOne(UpdateRun& run, size_t& done) {
  Lane& lane = *run.lanes.front();
  size_t server = 0;
  int tries = 0;
  while (done < downloadJobs_.size()) {
    if (const char* stopped = stopBeforeTry(run)) return stopped;
    const TryOutcome outcome = fetchFile(run, lane, done, server);
    const NextTry next = nextTry(outcome, tries + 1, server, run.servers.size());
    if (next.kind == NextTry::Kind::GiveUp) return next.code;
    if (next.kind == NextTry::Kind::NextFile) ++done;
    server = next.server;
    tries = next.tries;
  }
  return nullptr;
}

UpdateGameResult GameUpdate::update() {
  std::lock_guard run(runMutex_);
  UpdateGameResult result;  // isFailed true, data empty

  const std::string dataPath = deps_.preference.dataPath();
  // Without a check of this folder the working manifest is empty or stale, and writing it would
  // replace the stored one. Nothing to do then: the answer names the installed version, and the
  // page's next check finds what is missing.
  if (checkedDataPath_ != dataPath) {
    log("UpdateGame", "no completed check for", dataPath);
    result.IsFailed = false;
    result.Data = storedVersion(dataPath);
    return result;
  }

  pauseDownload_ = false;
  meter_.start(deps_.services.clock->nowMillis(), downloaded_.load(),
               ProgressMeter::FirstEvent::AtOnce);

  // Verified entries leave the front of the list; they are erased in one go on every way out
  // so a long list is not shifted once per file.
  size_t done = 0;
  std::vector<char> verified;  // by list index, when several files are in flight
  struct EraseDone {
    DownloadList& jobs;
    size_t& done;
    std::vector<char>& verified;
    ~EraseDone() {
      if (verified.empty()) {
        jobs.eraseFront(done);
      } else {
        jobs.eraseMarked(verified);
      }
    }
  } eraseDone{downloadJobs_, done, verified};

  if (const char* failed = prepareUpdate(dataPath)) {
    result.Data = failed;
    return result;
  }

  // Flushes verified files and then the journal naming them, behind the download.
  ManifestWriter writer([this] { recordVerified(); });
  // Every way out waits for the writer and writes the whole manifest: it is complete on disk
  // when this returns. A failed final write is tried again here and by the next update.
  bool saved = false;
  struct SaveOnExit {
    GameUpdate& update;
    ManifestWriter& writer;
    bool& saved;
    ~SaveOnExit() {
      writer.flush();
      if (!saved) (void)update.saveManifest(false);
    }
  } saveOnExit{*this, writer, saved};

  static const std::vector<std::string> kNoServers;
  std::string pathOffset;
  {
    std::lock_guard lock(manifestMutex_);
    pathOffset = manifest_.PathOffset;
  }
  const size_t connections = downloadConnections();
  UpdateRun files(dataPath, deps_.config.GameUpdateCDN ? *deps_.config.GameUpdateCDN : kNoServers,
                  std::move(pathOffset), writer, connections);
  for (size_t i = 0; i < connections; ++i)
    files.lanes.push_back(
        std::make_unique<Lane>(downloadClientOptions(deps_.quitting, [&files, this] {
          updateGameProgress();
          return !files.halt.load();
        })));
  // The bytes a failed try left counted stay until the next try opens its file.
  files.lanes.front()->bytes = downloading_.load();
  if (connections > 1) verified.assign(downloadJobs_.size(), 0);
  const char* failed =
      connections > 1 ? fetchInParallel(files, verified) : fetchOneByOne(files, done);
  if (failed) {
    lastGameProgress();
    result.Data = failed;
    return result;
  }

  if (const char* failed = finishUpdate(writer)) {
    result.Data = failed;
    return result;
  }
  saved = true;
  result.IsFailed = false;
  {
    std::lock_guard lock(manifestMutex_);
    result.Data = nextVersion_;
  }
  return result;
}

}  // namespace vm
