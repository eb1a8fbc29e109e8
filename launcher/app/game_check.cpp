// The check: compares the installed game files with the remote manifest and leaves the list
// of files to download for the update.
#include <algorithm>
#include <optional>
#include <thread>
#include <unordered_map>

#include "launcher/app/crc_prefetch.h"
#include "launcher/app/events.h"
#include "launcher/app/game_folder.h"
#include "launcher/app/game_update.h"
#include "launcher/base/file.h"
#include "launcher/base/http.h"
#include "launcher/base/path.h"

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

}  // namespace

std::optional<GameManifest> GameUpdate::downloadGameManifest(const std::string& url) {
  http::Client client(manifestClientOptions(deps_.quitting));
  http::Request request;
  request.url = url;
  auto answer = client.fetch(request, kMaxManifestBytes, kManifestBlockLimit);
  if (!answer) {
    log("downloadGameManifest", url, answer.error().message);
    return std::nullopt;
  }
  if (answer->status != 200) {
    log("downloadGameManifest", url, "http code", answer->status);
    return std::nullopt;
  }
  auto parsed = readManifestText(answer->body);
  if (!parsed) {
    log("downloadGameManifest", url, "parse json", parsed.error().message);
    return std::nullopt;
  }
  log("downloadGameManifest", url, "OK");
  return std::move(*parsed);
}

CheckGameUpdateResult GameUpdate::check(bool fullCheck) {
  std::lock_guard run(runMutex_);
  log("[CheckGameUpdate]Start with fullcheck:" + std::string(fullCheck ? "true" : "false"));
  CheckGameUpdateResult result;
  const Config& config = deps_.config;
  if (!config.EnableGameUpdate) return result;

  {
    std::lock_guard lock(manifestMutex_);
    manifest_ = GameManifest{};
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

  const std::string dataPath = deps_.preference.dataPath();
  GameManifest local;
  bool localReadable = false;
  const GameFolder game(path::join(dataPath, "game"));
  std::optional<StatusPrefetch> installed;
  std::unordered_map<std::string_view, size_t> localByName;
  // The installed side, the local manifest, the status of every file it lists and the index of
  // its names, is made while the remote manifest is on its way; it is joined before any of it
  // is used.
  std::jthread installedSide([&] {
    // A journal an interrupted update left is folded in: what it recorded needs no new fetch.
    if (auto localRead = readLocalManifest(dataPath)) {
      local = std::move(*localRead);
      localReadable = true;
    }
    installed.emplace(game, local.Paks);
    localByName.reserve(local.Paks.size());
    for (size_t i = 0; i < local.Paks.size(); ++i)
      localByName[local.Paks[i].Name] = i;  // of two entries with one name the later one counts
  });

  // Up to four attempts, rotating over the servers with no pause in between.
  std::optional<GameManifest> remote;
  static const std::vector<std::string> kNoServers;
  const auto& servers = config.GameUpdateCDN ? *config.GameUpdateCDN : kNoServers;
  for (int attempt = 0; attempt < kManifestAttempts && !remote && !servers.empty(); ++attempt)
    remote = downloadGameManifest(servers[static_cast<size_t>(attempt) % servers.size()] +
                                  "manifest.json");
  installedSide.join();
  result.IsFirstFetch = !localReadable;
  result.CurrentVersion = local.Version;
  if (!remote) {
    log("[CheckGameUpdate]fetch remote manifest failed");
    result.Error = "Tip_Error2";
    return result;
  }

  log("[CheckGameUpdate]local: " + local.Version + ", remote: " + remote->Version);
  {
    std::lock_guard lock(manifestMutex_);
    nextVersion_ = remote->Version;
    manifest_.PathOffset = remote->PathOffset;
  }
  meter_.lastNotifyProgress = 0;

  // Which local entries (by the index their name maps to) the remote manifest still lists.
  std::vector<bool> stillListed(local.Paks.size(), false);
  const auto& statuses = installed->wait();
  std::vector<GameAsset> kept;
  kept.reserve(std::min(local.Paks.size(), remote->Paks.size()));
  // Room reserved is only address space until entries fill it; the list then never grows by
  // copies of itself.
  downloadJobs_.reserve(remote->Paks.size());
  const int64_t total = static_cast<int64_t>(remote->Paks.size());
  int64_t position = 0;
  int64_t totalSize = 0;

  // The remote entries are not needed after the walk: those to download are moved to the list.
  auto toDownload = [&](GameAsset& asset, const char* reason) {
    totalSize = addSaturated(totalSize, asset.SizeInBytes);
    log(std::string("[CheckGameUpdate]add to downloadlist by ") + reason + ": " + asset.Name);
    downloadJobs_.push_back(std::move(asset));
  };
  // The first three rules, which read no content: the reason an entry is downloaded by them,
  // or none, with the local entry that then stays (or goes on to the full check).
  struct Quick {
    const char* reason = nullptr;
    const GameAsset* mine = nullptr;
  };
  auto quickRules = [&](const GameAsset& asset) -> Quick {
    const auto found = localByName.find(asset.Name);
    if (found == localByName.end()) return {"exists"};
    stillListed[found->second] = true;
    const GameAsset& mine = local.Paks[found->second];
    if (mine.CRC != asset.CRC || mine.SizeInBytes != asset.SizeInBytes) return {"size or crc"};
    const GameFolder::Status& st = statuses[found->second];
    if (!st.ok || st.mtimeSeconds != mine.FastVerify || st.size != asset.SizeInBytes)
      return {"fast_verify"};
    return {nullptr, &mine};
  };

  // The first three rules are decided once for every entry; a full check then reads every file
  // that passes them, a few at once ahead of the walk, which takes their CRCs in its own order.
  std::vector<Quick> quick;
  quick.reserve(remote->Paks.size());
  for (const auto& asset : remote->Paks) quick.push_back(quickRules(asset));
  std::optional<CrcPrefetch> crcs;
  if (fullCheck) {
    std::vector<std::string> paths;
    for (size_t i = 0; i < quick.size(); ++i)
      if (!quick[i].reason) paths.push_back(gameFilePath(dataPath, remote->Paks[i].Name));
    crcs.emplace(std::move(paths), crcWorkers_);
  }
  size_t nextCrc = 0;

  for (auto& asset : remote->Paks) {
    const Quick& rule = quick[static_cast<size_t>(position)];
    ++position;
    if (meter_.eventDue(deps_.services.clock->nowMillis(), kCheckProgressSpacingMs))
      emit(events::kGameCheckProgress, CheckGameProgress{total, position});
    if (rule.reason) {
      toDownload(asset, rule.reason);
      continue;
    }
    if (crcs) {
      auto crc = crcs->get(nextCrc++);
      if (!crc || *crc != asset.CRC) {
        toDownload(asset, "full_crc");
        continue;
      }
    }
    // The remote entry's name is the same text and is not needed any more.
    const GameAsset& mine = *rule.mine;
    kept.push_back({std::move(asset.Name), mine.CRC, mine.SizeInBytes, mine.FastVerify});
  }
  crcs.reset();
  totalUpdateSize_ = totalSize;
  {
    std::lock_guard lock(manifestMutex_);
    manifest_.Paks = std::move(kept);
  }

  // Files the new version no longer lists. The names passed the same check when the local
  // manifest was read, so a deletion never leaves the game folder.
  for (const auto& asset : local.Paks)
    if (!stillListed[localByName.find(asset.Name)->second] && isSafeEntryName(asset.Name))
      game.removeFile(entryRelativePath(asset.Name));

  checkedDataPath_ = dataPath;
  result.TotalUpdateSize = totalSize;
  return result;
}

}  // namespace vm
