#include "launcher/manifest/writer.h"

namespace vm {

ManifestWriter::ManifestWriter(std::function<void()> write, TaskGroup::Threads threads)
    : write_(std::move(write)), thread_(threads) {
  alone_ = !thread_.start([this] { run(); });
}

ManifestWriter::~ManifestWriter() {
  {
    std::lock_guard lock(mu_);
    stop_ = true;
  }
  cv_.notify_all();
  (void)thread_.waitUntil(TaskGroup::Deadline::max());
}

void ManifestWriter::request() {
  if (alone_) return writeHere();
  bool wake = false;
  {
    std::lock_guard lock(mu_);
    wake = !pending_ && idle_;  // a writer busy or spacing its writes finds the flag itself
    pending_ = true;
  }
  if (wake) cv_.notify_all();
}

void ManifestWriter::flush() {
  std::unique_lock lock(mu_);
  ++flushing_;
  cv_.notify_all();
  cv_.wait(lock, [&] { return !pending_ && !writing_; });
  --flushing_;
}

void ManifestWriter::waitWhileWriting() {
  std::unique_lock lock(mu_);
  cv_.wait(lock, [&] { return !writing_; });
}

void ManifestWriter::writeUnlocked(std::unique_lock<std::mutex>& lock) {
  writing_ = true;
  lock.unlock();
  write_();
  lock.lock();
  writing_ = false;
  cv_.notify_all();
}

void ManifestWriter::writeHere() {
  std::unique_lock lock(mu_);
  cv_.wait(lock, [&] { return !writing_; });  // one write at a time, as from the thread
  writeUnlocked(lock);
}

void ManifestWriter::run() {
  std::unique_lock lock(mu_);
  for (;;) {
    // Spaced from the start as from the last write: a write's flushes slow the download's file
    // creations beside them, so they come at most once per kSpacing. A flush with something to
    // write ends the wait.
    cv_.wait_for(lock, kSpacing, [&] { return stop_ || (flushing_ > 0 && pending_); });
    idle_ = true;
    cv_.wait(lock, [&] { return pending_ || stop_; });
    idle_ = false;
    if (!pending_) return;  // stopping with nothing left to write
    pending_ = false;
    writeUnlocked(lock);
  }
}

}  // namespace vm
