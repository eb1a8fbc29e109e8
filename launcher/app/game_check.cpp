// The check: compares the installed game files with the remote manifest and leaves the list
// of files to download for the update.
#include <algorithm>
#include <optional>
#include <unordered_map>

#include "launcher/app/crc_prefetch.h"
#include "launcher/app/events.h"
#include "launcher/app/game_folder.h"
#include "launcher/app/game_update.h"
#include "launcher/base/file.h"
#include "launcher/base/path.h"
#include "launcher/base/task_group.h"
#include "launcher/manifest/data_folder.h"
#include "launcher/manifest/read.h"
#include "launcher/net/http_client.h"

namespace vm {

namespace {

constexpr int kManifestAttempts = 4;
constexpr int64_t kCheckProgressSpacingMs = 200;

// Manifest requests: a dead server must count as a failed attempt quickly, a slow one may
// still deliver a large manifest.
http::ClientOptions manifestClientOptions(const StopSignal& quitting) {
  http::ClientOptions o;
  o.stop = &quitting;
  o.connectTimeout = std::chrono::seconds(10);
  o.headerTimeout = std::chrono::seconds(20);
  return o;
}
constexpr std::chrono::seconds kManifestBlockLimit{30};

// Whether every name sorts after the one before it, so no name is there twice. Tools write
// manifests in name order, and the launcher writes back what it checked in the same order.
bool namesAscend(const std::vector<ManifestEntry>& entries) {
  for (size_t i = 1; i < entries.size(); ++i)
    if (!(entries[i - 1].Name < entries[i].Name)) return false;
  return true;
}

// Where each remote entry's name stands among the local entries. Two lists in name order are
// walked side by side; otherwise the local names are indexed, and of two entries with one name
// the later one counts.
class NameMatch {
 public:
  static constexpr uint32_t kNone = UINT32_MAX;

  NameMatch(const std::vector<ManifestEntry>& local, bool localAscending,
            const std::vector<ManifestEntry>& remote)
      : ofRemote_(remote.size(), kNone) {
    if (localAscending && namesAscend(remote)) {
      size_t j = 0;
      for (size_t i = 0; i < remote.size(); ++i) {
        while (j < local.size() && local[j].Name < remote[i].Name) ++j;
        if (j < local.size() && local[j].Name == remote[i].Name) ofRemote_[i] = uint32_t(j);
      }
      return;
    }
    std::unordered_map<std::string_view, uint32_t> byName;
    byName.reserve(local.size());
    for (size_t j = 0; j < local.size(); ++j) byName[local[j].Name] = uint32_t(j);
    for (size_t i = 0; i < remote.size(); ++i)
      if (const auto found = byName.find(remote[i].Name); found != byName.end())
        ofRemote_[i] = found->second;
    if (localAscending) return;  // every local name once: each entry is its name's own
    ownerOfLocal_.resize(local.size());
    for (size_t j = 0; j < local.size(); ++j) ownerOfLocal_[j] = byName[local[j].Name];
  }

  // The local entry remote entry i names, or kNone.
  uint32_t local(size_t i) const { return ofRemote_[i]; }
  // The local entry that counts for the name of local entry j.
  uint32_t owner(size_t j) const { return ownerOfLocal_.empty() ? uint32_t(j) : ownerOfLocal_[j]; }

 private:
  std::vector<uint32_t> ofRemote_;
  std::vector<uint32_t> ownerOfLocal_;
};

}  // namespace

std::optional<ManifestListing> GameUpdate::downloadGameManifest(const std::string& url) {
  http::Client client(manifestClientOptions(deps_.quitting));
  http::Request request;
  request.url = url;
  auto opened = client.open(request);
  if (!opened) {
    log("downloadGameManifest", url, opened.error().message);
    return std::nullopt;
  }
  http::Response& response = **opened;
  if (response.status() != 200) {
    log("downloadGameManifest", url, "http code", response.status());
    return std::nullopt;
  }
  // Read as it arrives: a large manifest's text is never held whole, only its entries.
  ManifestStream stream(http::announcedLength(response).value_or(0));
  const http::Body body = http::streamBody(response, {kMaxManifestBytes, kManifestBlockLimit},
                                           [&](const char* data, size_t n) {
                                             return stream.feed({data, n});
                                           });
  if (!body.complete()) {
    log("downloadGameManifest", url, body.reason(url));
    return std::nullopt;
  }
  auto parsed = stream.finish();
  if (!parsed) {
    log("downloadGameManifest", url, "parse json", parsed.error().message);
    return std::nullopt;
  }
  log("downloadGameManifest", url, "OK");
  return std::move(*parsed);
}

// The installed side of a check: the local manifest with a journal an interrupted update left
// folded in, and the status of every file it lists.
struct GameUpdate::InstalledSide {
  ManifestListing local;
  bool readable = false;
  bool journalDropped = false;
  bool ascending = false;
  std::optional<StatusPrefetch> statuses;  // reads `local`, which therefore stays in place
};

// What the rules made of the two sides.
struct GameUpdate::CheckDecision {
  WorkingManifest kept;            // the entries whose files stay
  std::vector<uint32_t> picks;     // the remote entries to download
  int64_t totalSize = 0;           // their bytes
  std::vector<uint32_t> obsolete;  // local entries the remote manifest no longer lists
};

void GameUpdate::startCheck() {
  {
    std::lock_guard lock(manifestMutex_);
    manifest_ = WorkingManifest{};
    unflushed_.clear();
  }
  checkedDataPath_.reset();
  downloadJobs_.clear();
  totalUpdateSize_ = 0;
  downloaded_ = 0;
  downloading_ = 0;
  meter_.lastCheckSpeedTime = 0;
  meter_.lastCheckSize = 0;
  meter_.lastCheckSpeed = 0;
}

void GameUpdate::readInstalledSide(const DataFolder& folder, const GameFolder& game,
                                   InstalledSide& installed) {
  // A journal an interrupted update left is folded in: what it recorded needs no new fetch.
  if (auto localRead = readLocalListing(folder.path(), &installed.journalDropped)) {
    installed.local = std::move(*localRead);
    installed.readable = true;
  }
  installed.statuses.emplace(game, installed.local.Paks, threads_);
  installed.ascending = namesAscend(installed.local.Paks);
}

std::optional<ManifestListing> GameUpdate::fetchRemoteManifest() {
  // Up to four attempts, rotating over the servers with no pause in between.
  std::optional<ManifestListing> remote;
  static const std::vector<std::string> kNoServers;
  const auto& servers = deps_.config.GameUpdateCDN ? *deps_.config.GameUpdateCDN : kNoServers;
  for (int attempt = 0; attempt < kManifestAttempts && !remote && !servers.empty(); ++attempt)
    remote = downloadGameManifest(servers[static_cast<size_t>(attempt) % servers.size()] +
                                  "manifest.json");
  return remote;
}

GameUpdate::CheckDecision GameUpdate::decideDownloads(const DownloadList::Source& source,
                                                      InstalledSide& installed,
                                                      const DataFolder& folder, bool fullCheck) {
  const ManifestListing& local = installed.local;
  const NameMatch match(local.Paks, installed.ascending, source->Paks);
  // Which local entries (by the index their name maps to) the remote manifest still lists.
  std::vector<bool> stillListed(local.Paks.size(), false);
  const auto& statuses = installed.statuses->wait();
  CheckDecision decision;
  WorkingManifest& kept = decision.kept;
  kept.PathOffset = source->PathOffset;
  kept.reserve(std::min(local.Paks.size(), source->Paks.size()));
  const int64_t total = static_cast<int64_t>(source->Paks.size());
  int64_t position = 0;

  auto toDownload = [&](size_t i, const char* reason) {
    const ManifestEntry& asset = source->Paks[i];
    decision.totalSize = addSaturated(decision.totalSize, asset.SizeInBytes);
    std::string line = std::string("[CheckGameUpdate]add to downloadlist by ") + reason + ": ";
    line += asset.Name;
    log(line);
    decision.picks.push_back(static_cast<uint32_t>(i));
  };
  // The first three rules, which read no content: the reason an entry is downloaded by them,
  // or none, with the local entry that then stays (or goes on to the full check).
  struct Quick {
    const char* reason = nullptr;
    const ManifestEntry* mine = nullptr;
  };
  auto quickRules = [&](size_t i) -> Quick {
    const ManifestEntry& asset = source->Paks[i];
    const uint32_t found = match.local(i);
    if (found == NameMatch::kNone) return {"exists"};
    stillListed[found] = true;
    const ManifestEntry& mine = local.Paks[found];
    if (mine.CRC != asset.CRC || mine.SizeInBytes != asset.SizeInBytes) return {"size or crc"};
    const GameFolder::Status& st = statuses[found];
    if (!st.ok || st.mtimeSeconds != mine.FastVerify || st.size != asset.SizeInBytes)
      return {"fast_verify"};
    return {nullptr, &mine};
  };

  // The first three rules are decided once for every entry: a full check decides them all
  // first and reads every file that passes them, a few at once ahead of the walk, which takes
  // their CRCs in its own order; a fast check decides them in the walk.
  std::vector<Quick> quick;
  std::optional<CrcPrefetch> crcs;
  if (fullCheck) {
    quick.reserve(source->Paks.size());
    for (size_t i = 0; i < source->Paks.size(); ++i) quick.push_back(quickRules(i));
    std::vector<std::string> paths;
    for (size_t i = 0; i < quick.size(); ++i)
      if (!quick[i].reason) paths.push_back(folder.gameFile(source->Paks[i].Name));
    crcs.emplace(std::move(paths), crcWorkers_, threads_);
  }
  size_t nextCrc = 0;

  for (size_t i = 0; i < source->Paks.size(); ++i) {
    const ManifestEntry& asset = source->Paks[i];
    const Quick rule = fullCheck ? quick[i] : quickRules(i);
    ++position;
    if (meter_.eventDue(deps_.services.clock->nowMillis(), kCheckProgressSpacingMs))
      emit(events::kGameCheckProgress, CheckGameProgress{total, position});
    if (rule.reason) {
      toDownload(i, rule.reason);
      continue;
    }
    if (crcs) {
      auto crc = crcs->get(nextCrc++);
      if (!crc || *crc != asset.CRC) {
        toDownload(i, "full_crc");
        continue;
      }
    }
    // The remote entry with the local file's time: the rules found them the same otherwise.
    kept.append(source, static_cast<uint32_t>(i), rule.mine->FastVerify);
  }

  // The names passed the same check when the local manifest was read, so a deletion never
  // leaves the game folder.
  for (size_t i = 0; i < local.Paks.size(); ++i)
    if (!stillListed[match.owner(i)] && isSafeEntryName(local.Paks[i].Name))
      decision.obsolete.push_back(static_cast<uint32_t>(i));
  return decision;
}

void GameUpdate::removeObsolete(const GameFolder& game, const ManifestListing& local,
                                const std::vector<uint32_t>& obsolete) {
  for (const uint32_t i : obsolete) game.removeFile(entryRelativePath(local.Paks[i].Name));
}

CheckGameUpdateResult GameUpdate::check(bool fullCheck) {
  std::lock_guard run(runMutex_);
  log("[CheckGameUpdate]Start with fullcheck:" + std::string(fullCheck ? "true" : "false"));
  CheckGameUpdateResult result;
  if (!deps_.config.EnableGameUpdate) return result;
  startCheck();

  const std::string dataPath = deps_.preference.dataPath();
  const DataFolder folder(dataPath);
  const GameFolder game(folder.game());
  InstalledSide installed;
  // The installed side is read while the remote manifest is on its way; it is joined before
  // any of it is used. With no thread to spare it is read here, before the fetch.
  TaskGroup installedSide(threads_);
  auto readInstalled = [&] { readInstalledSide(folder, game, installed); };
  if (!installedSide.start(readInstalled)) readInstalled();
  std::optional<ManifestListing> remote = fetchRemoteManifest();
  (void)installedSide.waitUntil(TaskGroup::Deadline::max());
  const ManifestListing& local = installed.local;
  if (installed.journalDropped)
    log("[CheckGameUpdate]" + std::string(kManifestJournalName) +
        " extends another manifest than " + kLocalManifestName + ": removed");
  result.IsFirstFetch = !installed.readable;
  result.CurrentVersion = local.Version;
  if (!remote) {
    log("[CheckGameUpdate]fetch remote manifest failed");
    result.Error = "Tip_Error2";
    return result;
  }

  log("[CheckGameUpdate]local: " + local.Version + ", remote: " + remote->Version);
  // Shared by the download list and the working manifest, whose entries are its entries.
  const DownloadList::Source source = std::make_shared<const ManifestListing>(std::move(*remote));
  remote.reset();
  {
    std::lock_guard lock(manifestMutex_);
    nextVersion_ = source->Version;
  }
  meter_.lastNotifyProgress = 0;

  CheckDecision decision = decideDownloads(source, installed, folder, fullCheck);
  totalUpdateSize_ = decision.totalSize;
  {
    std::lock_guard lock(manifestMutex_);
    manifest_ = std::move(decision.kept);
  }
  // Files the new version no longer lists.
  removeObsolete(game, local, decision.obsolete);

  // The entries to download are read from the listing the working manifest shares.
  downloadJobs_ = DownloadList(source, std::move(decision.picks));
  checkedDataPath_ = dataPath;
  result.TotalUpdateSize = decision.totalSize;
  return result;
}

}  // namespace vm
