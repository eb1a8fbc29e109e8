/*
 * Runs the write callback on one background thread, merging requests that arrive before a run
 * starts into that run; the destructor lets a pending one finish before joining.
 */
#include "launcher/app/manifest_writer.h"

namespace vm {

ManifestWriter::ManifestWriter(std::function<void()> write)
    : write_(std::move(write)), thread_([this] { run(); }) {}

ManifestWriter::~ManifestWriter() {
  {
    std::lock_guard lock(mu_);
    stop_ = true;
  }
  cv_.notify_all();
  thread_.join();
}

void ManifestWriter::request() {
  {
    std::lock_guard lock(mu_);
    pending_ = true;
  }
  cv_.notify_all();
}

void ManifestWriter::flush() {
  std::unique_lock lock(mu_);
  cv_.wait(lock, [&] { return !pending_ && !writing_; });
}

void ManifestWriter::run() {
  std::unique_lock lock(mu_);
  for (;;) {
    cv_.wait(lock, [&] { return pending_ || stop_; });
    if (!pending_) return;  // stopping with nothing left to write
    // Cleared before write_() runs, so a request made during the write causes another run.
    pending_ = false;
    writing_ = true;
    lock.unlock();
    write_();
    lock.lock();
    writing_ = false;
    cv_.notify_all();
  }
}

}  // namespace vm
