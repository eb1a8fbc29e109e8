// A changed file rebuilt from the blocks its old copy holds: the published block index says
// which blocks the new version has, a scan of the old copy finds those it already holds, and
// only the rest is fetched, as byte ranges of the file's own URL. The new file is written beside
// the old one and replaces it only once its CRC-32 matches, so a failure at any point leaves the
// old copy as it was and the whole file is fetched as before.
#include <optional>

#include "launcher/app/block_rebuild.h"
#include "launcher/app/game_update.h"
#include "launcher/app/speed_pacer.h"
#include "launcher/app/update_run.h"
#include "launcher/base/file.h"
#include "launcher/delta/block_index.h"
#include "launcher/delta/block_scan.h"
#include "launcher/delta/rebuild_plan.h"
#include "launcher/net/http_client.h"

namespace vm {

namespace {

constexpr int64_t kPausePollMs = 100;
// Room left on the volume beside the temporary, as the update keeps beside its files.
constexpr uint64_t kTemporaryReserve = 2097152;

}  // namespace

std::optional<bool> GameUpdate::rebuildFromBlocks(UpdateRun& run, Lane& lane,
                                                  const std::string& server,
                                                  const ManifestEntry& entry,
                                                  const std::string& path, Received& received) {
  http::Client& client = lane.client;
  const std::string& pathOffset = run.pathOffset;
  if (!deps_.settings.deltaUpdates) return std::nullopt;
  // Smaller files have no index; a missing or empty old copy has no blocks to give.
  const uint64_t size = static_cast<uint64_t>(std::max<int64_t>(entry.SizeInBytes, 0));
  if (size <= delta::kIndexThreshold) return std::nullopt;
  auto oldStatus = file::linkStatus(path);
  if (!oldStatus || oldStatus->kind != file::Kind::Regular || oldStatus->size == 0)
    return std::nullopt;
  auto whole = [&](const std::string& why) -> std::optional<bool> {
    log("delta", path, why, "- the whole file");
    return std::nullopt;
  };

  const std::string indexUrl = server + delta::indexPath(pathOffset, entry.Name);
  http::Request request;
  request.url = indexUrl;
  auto opened = client.open(request);
  if (!opened) return whole("index " + opened.error().message);
  if ((*opened)->status() != 200)
    return whole("index " + indexUrl + " answered " + std::to_string((*opened)->status()));
  http::BodyLimits limits;
  limits.maxBytes = static_cast<size_t>(delta::largestEncodedSize(size));
  limits.blockLimit = blockTimeout_;
  const http::Body body = http::readBody(**opened, limits);
  opened->reset();
  if (!body.complete()) return whole("index " + body.reason(indexUrl));
  pace(run, body.text.size());
  auto index = delta::readBlockIndex(body.text);
  if (!index) return whole(index.error().message);
  if (index->fileSize != size || index->fileCrc != entry.CRC)
    return whole("the block index describes another file");

  auto old = file::openRead(path);
  if (!old) return whole(old.error().message);
  auto stopping = [this, &run] { return deps_.quitting.stopping() || run.halt.load(); };
  auto sources = delta::findBlocks(*index, *old, oldStatus->size, stopping);
  if (!sources) {
    if (stopping()) return false;
    return whole("scan " + sources.error().message);
  }
  const delta::RebuildPlan plan = delta::planRebuild(*index, *sources);
  if (plan.reusedBytes == 0) return whole("the old copy holds none of its blocks");
  // The temporary needs room for the whole new file while the old one is still there.
  auto freeBytes = getDataDirFreeSpace(file::parentFolder(path));
  if (!freeBytes || *freeBytes < size + kTemporaryReserve)
    return whole("no room for the temporary");
  log("delta", path, "reuses", plan.reusedBytes, "fetches", plan.fetchedBytes);

  Clock& clock = *deps_.services.clock;
  countLane(lane, 0, false);
  BlockRebuild::Hooks hooks;
  hooks.waitWhilePaused = [&] {
    if (pauseDownload_.load()) {
      while (pauseDownload_.load() && !stopping()) clock.sleepMillis(kPausePollMs);
      std::lock_guard lock(run.pacerMutex);
      run.pacer.resume(clock.nowMicros());
    }
    return !stopping();
  };
  hooks.stopping = stopping;
  hooks.received = [&](uint64_t bytes) { pace(run, bytes); };
  // Blocks taken from the old copy count towards the file but not towards the speed.
  hooks.written = [&](uint64_t bytes, bool fromOld) {
    countLane(lane, lane.bytes + static_cast<int64_t>(bytes), fromOld);
    updateGameProgress();
  };
  hooks.blockTimeout = blockTimeout_;
  const std::string url = server + pathOffset + "/" + std::string(entry.Name);
  BlockRebuild rebuild(client, url, plan, *old, std::move(hooks));

  // A temporary of an earlier process that was stopped in the middle of a rebuild.
  (void)file::removeStaleTemporaries(path);
  BlockRebuild::End end = BlockRebuild::End::WholeFile;
  auto replaced = file::replaceAtomically(path, [&](file::File& out) -> Result<void> {
    end = rebuild.write(out);
    if (end != BlockRebuild::End::Written) return makeError(rebuild.reason());
    if (rebuild.crc() != entry.CRC) {
      end = BlockRebuild::End::WholeFile;
      return makeError("crc expected " + std::to_string(entry.CRC) + " actual " +
                       std::to_string(rebuild.crc()));
    }
    // Closed before the rename, which some systems refuse over an open file.
    return old->close();
  });
  if (!replaced) {
    // The bytes of this try leave the count; a whole download that follows counts its own.
    countLane(lane, 0, false);
    if (end == BlockRebuild::End::TransferFailed) {
      log("delta", path, replaced.error().message);
      return false;
    }
    return whole(replaced.error().message);
  }

  // Kept open for the flush before its record, as a downloaded file is.
  auto kept = file::openWrite(path, file::Create::ReadWriteNoLink);
  if (!kept) {
    log("delta", path, kept.error().message);
    return false;
  }
  received.crc = rebuild.crc();
  if (auto st = kept->status()) {
    received.modified = st->modified.seconds;
  } else {
    received.modified = st.error().message;
  }
  received.file = std::move(*kept);
  log("download", path, "OK");
  return true;
}

}  // namespace vm
