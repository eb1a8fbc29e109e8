#pragma once
// Records what the download verified, behind it: each write takes every file verified since
// the one before (their data to the disk, then the journal that names them), so requests that
// arrive while a write is on its way are all served by the next one. Writes are at least
// kSpacing apart, the first kSpacing after the start, unless flushed: a burst of small files
// then costs a few writes instead of one per file, and the flushes to disk never hold up the
// next download. With no thread to be had, each request is written by its caller.
#include <chrono>
#include <condition_variable>
#include <functional>
#include <mutex>

#include "launcher/base/task_group.h"

namespace vm {

class ManifestWriter {
 public:
  // With no thread to be had, each request is written at once by its caller.
  explicit ManifestWriter(std::function<void()> write,
                          TaskGroup::Threads threads = TaskGroup::Threads::Start);
  ~ManifestWriter();  // writes what is still requested, then stops
  ManifestWriter(const ManifestWriter&) = delete;
  ManifestWriter& operator=(const ManifestWriter&) = delete;

  static constexpr std::chrono::milliseconds kSpacing{100};

  void request();
  // Returns once every state requested so far is written.
  void flush();
  // Returns once no write is on its way (a write that starts later is not waited for).
  void waitWhileWriting();

 private:
  void run();
  void writeHere();
  // Writes with the lock released, marked as writing meanwhile; `lock` holds mu_.
  void writeUnlocked(std::unique_lock<std::mutex>& lock);

  std::function<void()> write_;
  std::mutex mu_;
  std::condition_variable cv_;
  bool pending_ = false;
  bool writing_ = false;
  bool idle_ = false;  // the writer waits for a request
  int flushing_ = 0;   // callers waiting in flush: write at once
  bool stop_ = false;
  bool alone_ = false;  // no thread: request() writes
  TaskGroup thread_;    // last: joined before the members above go
};

}  // namespace vm
