#include "launcher/app/game_folder.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>

namespace vm {

namespace {
// A handful of workers hides the latency of status queries; more buys little.
constexpr size_t kMaxWorkers = 4;
constexpr size_t kEntriesPerWorker = 1024;
}  // namespace

GameFolder::GameFolder(const std::string& path)
    : fd_(::open(path.c_str(), O_PATH | O_DIRECTORY | O_CLOEXEC)) {}

GameFolder::~GameFolder() {
  if (fd_ >= 0) ::close(fd_);
}

GameFolder::Status GameFolder::status(const std::string& relative) const {
  struct stat st {};
  if (fd_ < 0 || ::fstatat(fd_, relative.c_str(), &st, 0) != 0) return {};
  return {true, static_cast<int64_t>(st.st_mtim.tv_sec), static_cast<int64_t>(st.st_size)};
}

void GameFolder::removeFile(const std::string& relative) const {
  // unlinkat without AT_REMOVEDIR refuses folders, and removes a link rather than its target.
  if (fd_ >= 0) (void)::unlinkat(fd_, relative.c_str(), 0);
}

StatusPrefetch::StatusPrefetch(const GameFolder& folder, const std::vector<GameAsset>& entries)
    : statuses_(entries.size()) {
  const size_t count = entries.size();
  const size_t workers = std::clamp<size_t>(count / kEntriesPerWorker, 1, kMaxWorkers);
  for (size_t w = 0; w < workers && count > 0; ++w) {
    const size_t begin = count * w / workers, end = count * (w + 1) / workers;
    workers_.emplace_back([this, &folder, &entries, begin, end] {
      for (size_t i = begin; i < end; ++i)
        statuses_[i] = folder.status(entryRelativePath(entries[i].Name));
    });
  }
}

StatusPrefetch::~StatusPrefetch() {
  (void)wait();
}

const std::vector<GameFolder::Status>& StatusPrefetch::wait() {
  for (auto& t : workers_)
    if (t.joinable()) t.join();
  return statuses_;
}

}  // namespace vm
