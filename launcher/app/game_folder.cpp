#include "launcher/app/game_folder.h"

#include <algorithm>

namespace vm {

namespace {
// A handful of workers hides the latency of status queries; more buys little.
constexpr size_t kMaxWorkers = 4;
constexpr size_t kEntriesPerWorker = 1024;
}  // namespace

GameFolder::Status GameFolder::status(const std::string& relative) const {
  auto st = folder_.status(relative);
  if (!st) return {};
  return {true, st->modified.seconds, static_cast<int64_t>(st->size)};
}

void GameFolder::removeFile(const std::string& relative) const {
  (void)folder_.removeFile(relative);
}

StatusPrefetch::StatusPrefetch(const GameFolder& folder, const std::vector<ManifestEntry>& entries,
                               TaskGroup::Threads threads)
    : statuses_(entries.size()), workers_(threads) {
  const size_t count = entries.size();
  const size_t workers = std::clamp<size_t>(count / kEntriesPerWorker, 1, kMaxWorkers);
  for (size_t w = 0; w < workers && count > 0; ++w) {
    const size_t begin = count * w / workers, end = count * (w + 1) / workers;
    auto share = [this, &folder, &entries, begin, end] {
      // One buffer for every name: the query needs it terminated, the entry points into text.
      std::string relative;
      for (size_t i = begin; i < end; ++i) {
        relative.assign(entries[i].Name);
        std::replace(relative.begin(), relative.end(), '\\', '/');
        statuses_[i] = folder.status(relative);
      }
    };
    if (!workers_.start(share)) share();
  }
}

StatusPrefetch::~StatusPrefetch() {
  (void)wait();
}

const std::vector<GameFolder::Status>& StatusPrefetch::wait() {
  (void)workers_.waitUntil(TaskGroup::Deadline::max());
  return statuses_;
}

}  // namespace vm
