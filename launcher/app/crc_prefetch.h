#pragma once
// The CRC-32 of the files a full check reads, computed ahead of the check's walk on a few
// threads of the check's own: the walk asks for them in list order and waits only for those
// not done yet, so its decisions, log lines and events come in the same order as from one
// thread.
#include <atomic>
#include <condition_variable>
#include <cstdint>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

#include "launcher/base/result.h"
#include "launcher/base/task_group.h"

namespace vm {

class CrcPrefetch {
 public:
  // Reading a few files at once keeps the disk and the checksum busy; more threads than this
  // only contend for the same disk.
  static constexpr size_t kMaxWorkers = 4;
  // min(kMaxWorkers, the hardware's threads), at least 1.
  static size_t defaultWorkers();

  CrcPrefetch(std::vector<std::string> paths, size_t workers,
              TaskGroup::Threads threads = TaskGroup::Threads::Start);
  // Ends the workers after the file each one reads.
  ~CrcPrefetch();
  CrcPrefetch(const CrcPrefetch&) = delete;
  CrcPrefetch& operator=(const CrcPrefetch&) = delete;

  // The CRC-32 of paths[i] (or why it could not be computed), waiting for it if need be.
  Result<uint32_t> get(size_t i);

 private:
  void work();

  std::vector<std::string> paths_;
  std::mutex mu_;
  std::condition_variable done_;
  std::vector<std::optional<Result<uint32_t>>> results_;  // guarded by mu_
  std::atomic<size_t> next_{0};                           // the next file a worker takes
  std::atomic<bool> stop_{false};
  bool inline_ = false;  // no thread could start: get() computes each CRC itself
  TaskGroup workers_;    // last: joined before the members above go
};

}  // namespace vm
