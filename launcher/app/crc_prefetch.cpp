/*
 * Workers claim indexes from a shared atomic counter and publish each CRC under one mutex, where
 * get() waits for its slot; with no worker started, get() computes in its caller.
 */
#include "launcher/app/crc_prefetch.h"

#include <algorithm>
#include <thread>

#include "launcher/base/crc32.h"

namespace vm {

size_t CrcPrefetch::defaultWorkers() {
  // hardware_concurrency() may answer 0 when unknown, which becomes 1 here; 16 becomes 4.
  return std::clamp<size_t>(std::thread::hardware_concurrency(), 1, kMaxWorkers);
}

CrcPrefetch::CrcPrefetch(std::vector<std::string> paths, size_t workers, TaskGroup::Threads threads)
    : paths_(std::move(paths)), results_(paths_.size()), workers_(threads) {
  workers = std::min(workers, paths_.size());
  size_t started = 0;
  for (size_t w = 0; w < workers; ++w) started += workers_.start([this] { work(); }) ? 1 : 0;
  inline_ = started == 0;
}

CrcPrefetch::~CrcPrefetch() {
  stop_ = true;
  (void)workers_.waitUntil(TaskGroup::Deadline::max());
}

void CrcPrefetch::work() {
  // Files are taken in list order, so the one the walk waits for is always among those read.
  for (size_t i = next_++; i < paths_.size() && !stop_; i = next_++) {
    // Read outside the lock, so workers overlap and get() can fetch finished results.
    auto crc = crc32OfFile(paths_[i]);
    std::lock_guard lock(mu_);
    results_[i] = std::move(crc);
    done_.notify_all();
  }
}

Result<uint32_t> CrcPrefetch::get(size_t i) {
  if (inline_) return crc32OfFile(paths_[i]);
  std::unique_lock lock(mu_);
  done_.wait(lock, [&] { return results_[i].has_value(); });
  // Copied, not moved out, so an index can be asked for again.
  return *results_[i];
}

}  // namespace vm
