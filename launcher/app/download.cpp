// The download engine: fetches the files the check listed, one after the other, verifies each
// by CRC-32 and records it in the local manifest as soon as it is verified.
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <filesystem>

#include "launcher/app/app.h"
#include "launcher/app/events.h"
#include "launcher/app/manifest_writer.h"
#include "launcher/base/http.h"

namespace vm {

namespace {

constexpr size_t kBlockSize = 131072;
constexpr int64_t kPausePollMs = 100;
constexpr int kTriesPerFile = 4;
constexpr uint64_t kFreeSpaceReserve = 2097152;
constexpr int64_t kSpeedSampleWindowMs = 1000;
constexpr int64_t kProgressSpacingMs = 100;
// Microseconds one 128 KiB block takes at 1 KiB/s.
constexpr double kPacingNumerator = 1.28e8;

http::ClientOptions downloadClientOptions() {
  http::ClientOptions o;
  o.noProxy = true;
  o.maxIdleConnections = 8;
  o.maxIdleSeconds = 3600;
  o.connectTimeout = std::chrono::seconds(10);
  o.headerTimeout = std::chrono::seconds(20);
  return o;
}

std::string errnoText() {
  return std::strerror(errno);
}

// The target of one try, closed on every way out.
class TargetFile {
 public:
  explicit TargetFile(const std::string& path)
      : fd_(::open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0755)) {}
  ~TargetFile() {
    if (fd_ >= 0) ::close(fd_);
  }
  TargetFile(const TargetFile&) = delete;
  TargetFile& operator=(const TargetFile&) = delete;
  bool isOpen() const { return fd_ >= 0; }

  Result<void> write(const char* data, size_t size) {
    while (size > 0) {
      const ssize_t n = ::write(fd_, data, size);
      if (n < 0) {
        if (errno == EINTR) continue;
        return makeError("write: " + errnoText());
      }
      data += n;
      size -= static_cast<size_t>(n);
    }
    return {};
  }

 private:
  int fd_;
};

}  // namespace

Result<uint64_t> App::getDataDirFreeSpace(const std::string& folder) {
  return services.platform->freeSpace(folder);
}

void App::updateGameProgress() {
  const int64_t now = services.clock->nowMillis();
  const int64_t received = addSaturated(downloaded, downloading.load());
  const int64_t window = now - lastCheckSpeedTime;
  if (window > kSpeedSampleWindowMs) {
    lastCheckSpeed = (received - lastCheckSize) * 1000 / window;
    lastCheckSize = received;
    lastCheckSpeedTime = now;
  }
  if (now < lastNotifyProgress + kProgressSpacingMs) return;
  lastNotifyProgress = now;
  emit(events::kGameUpdateProgress, UpdateProgress{totalUpdateSize, received, lastCheckSpeed});
}

bool App::download(http::Client& client, const std::string& url, const std::string& path) {
  http::Request request;
  request.url = url;
  auto opened = client.open(request);
  if (!opened) {
    log("download", url, opened.error().message);
    return false;
  }
  // Released on every way out; a try abandoned mid-body aborts its transfer here at the latest.
  std::unique_ptr<http::Response> response = std::move(*opened);
  if (response->status() != 200) {
    log("download", url, "Bad HTTP CODE", response->status());
    return false;
  }
  TargetFile file(path);
  if (!file.isOpen()) {
    log("download", url, "open " + path + ": " + errnoText());
    return false;
  }
  downloading = 0;
  double anchor = static_cast<double>(services.clock->nowMicros());
  const http::Sink sink = [&file](const char* data, size_t size) { return file.write(data, size); };
  for (;;) {
    // While paused nothing is read and no block limit runs; the same response goes on after.
    while (pauseDownload.load()) services.clock->sleepMillis(kPausePollMs);

    // readBlock runs the transfer on this thread and aborts it on timeout, so when it returns
    // nothing writes into the file any more, and the next try may open the same path.
    const http::Block block = response->readBlock(kBlockSize, blockTimeout, sink);
    switch (block.end) {
      case http::Block::End::Timeout:
        log("download", path, "timeout");
        return false;
      case http::Block::End::Error:
        log("download", path, block.error);
        return false;
      case http::Block::End::EndOfStream:
        downloading += block.n;
        updateGameProgress();
        log("download", path, "OK");
        return true;
      case http::Block::End::Full:
        break;
    }
    downloading += block.n;
    updateGameProgress();

    // Pace full blocks against a schedule that starts at the anchor, so the average holds the
    // limit whatever the timing of single blocks; a transfer behind schedule runs undelayed.
    if (preference.enableSpeedLimit()) {
      const int64_t limit = preference.maxDownloadSpeed();
      if (limit > 0) {
        const double perBlock = kPacingNumerator / static_cast<double>(limit);
        const double elapsed = static_cast<double>(services.clock->nowMicros()) - anchor;
        if (perBlock > elapsed)
          services.clock->sleepMicros(static_cast<int64_t>(perBlock - elapsed));
        anchor += perBlock;
      }
    }
  }
}

UpdateGameResult App::UpdateGame() {
  std::lock_guard busy(longOperation);
  UpdateGameResult result;  // isFailed true, data empty

  pauseDownload = false;
  lastCheckSpeedTime = services.clock->nowMillis();
  lastCheckSize = downloaded;
  lastCheckSpeed = 0;
  lastNotifyProgress = 0;

  stopProtectService();

  const std::string dataPath = preference.dataPath();
  auto freeBytes = getDataDirFreeSpace(dataPath);
  if (!freeBytes) {
    result.Data = "Tip_Error5";
    return result;
  }
  // Unsigned arithmetic on purpose: the comparison is of 64-bit unsigned byte counts.
  const uint64_t needed = static_cast<uint64_t>(totalUpdateSize) -
                          static_cast<uint64_t>(downloaded) + kFreeSpaceReserve;
  if (*freeBytes < needed) {
    result.Data = "Tip_Error6";
    return result;
  }

  // One client for the whole update: its connection cache keeps connections to every server,
  // so files of one server reuse theirs.
  http::Client client(downloadClientOptions());
  static const std::vector<std::string> kNoServers;
  const auto& servers = config.GameUpdateCDN ? *config.GameUpdateCDN : kNoServers;
  std::string pathOffset;
  {
    std::lock_guard lock(manifestMutex);
    pathOffset = manifest.PathOffset;
  }

  // Verified entries leave the front of the list; they are erased in one go on every way out
  // so a long list is not shifted once per file.
  size_t done = 0;
  struct EraseDone {
    std::vector<GameAsset>& jobs;
    size_t& done;
    ~EraseDone() { jobs.erase(jobs.begin(), jobs.begin() + static_cast<ptrdiff_t>(done)); }
  } eraseDone{downloadJobs, done};

  // Every way out waits for the writer: the manifest on disk is complete when this returns.
  ManifestWriter writer([this] { saveManifest(false); });

  size_t server = 0;
  int tries = 0;
  while (done < downloadJobs.size()) {
    if (servers.empty()) {
      log("UpdateGame", "no content server configured");
      result.Data = "Tip_Error3";
      return result;
    }
    const GameAsset& entry = downloadJobs[done];
    const std::string url = servers[server] + pathOffset + "/" + entry.Name;
    const std::string target = gameFilePath(dataPath, entry.Name);
    std::error_code ec;
    std::filesystem::create_directories(std::filesystem::path(target).parent_path(), ec);

    const bool transferred = download(client, url, target);
    ++tries;
    if (transferred) {
      auto crc = calcCRC32(target);
      if (crc && *crc == entry.CRC) {
        GameAsset verified = entry;
        struct stat st {};
        if (::stat(target.c_str(), &st) == 0) {
          verified.FastVerify = static_cast<int64_t>(st.st_mtim.tv_sec);
        } else {
          // 0 never matches a real file time, so the next check downloads the file again.
          log("UpdateGame", "stat", errnoText());
          verified.FastVerify = 0;
        }
        const int64_t size = verified.SizeInBytes;
        {
          std::lock_guard lock(manifestMutex);
          manifest.Paks.push_back(std::move(verified));
        }
        downloaded = addSaturated(downloaded, size);
        downloading = 0;
        ++done;
        writer.request();
        tries = 0;
        continue;  // the next file stays on this server
      }
      if (tries > kTriesPerFile - 1) {
        result.Data = "Tip_BadData";
        return result;
      }
    } else if (tries > kTriesPerFile - 1) {
      result.Data = "Tip_Error3";
      return result;
    }
    server = (server + 1) % servers.size();
  }

  writer.flush();
  saveManifest(true);
  result.IsFailed = false;
  result.Data = nextVersion;
  return result;
}

bool App::PauseOrResumeUpdateGame() {
  // One atomic flip: two quick calls can never both read the same old value.
  bool old = pauseDownload.load();
  while (!pauseDownload.compare_exchange_weak(old, !old)) {
  }
  return !old;
}

}  // namespace vm
