#include "launcher/app/disk_writer.h"

#include <algorithm>
#include <cstring>

#include "launcher/base/crc32.h"

namespace vm {

DiskWriter::DiskWriter(TaskGroup::Threads threads) : thread_(threads) {
  alone_ = !thread_.start([this] { run(); });
}

DiskWriter::~DiskWriter() {
  abandon();
  {
    std::lock_guard lock(mu_);
    stop_ = true;
  }
  cv_.notify_all();
  (void)thread_.waitUntil(TaskGroup::Deadline::max());
}

void DiskWriter::begin(file::File& file, uint32_t crcSoFar, uint64_t offset) {
  abandon();  // whatever is left of an earlier file never reaches this one
  std::lock_guard lock(mu_);
  file_ = &file;
  error_.reset();
  crc_ = crcSoFar;
  written_ = offset;
  sentToDisk_ = offset;
  filled_ = 0;
}

Result<void> DiskWriter::put(const char* data, size_t size) {
  while (size > 0) {
    if (!current_) {
      std::unique_lock lock(mu_);
      // One back from the thread, a new one while fewer than kBuffers exist, or a wait.
      cv_.wait(lock, [&] { return !spare_.empty() || allocated_ < kBuffers || error_; });
      if (error_) return makeError(*error_);
      if (!spare_.empty()) {
        current_ = std::move(spare_.back());
        spare_.pop_back();
      } else {
        current_.reset(new char[kBufferSize]);  // not zeroed: every byte is copied in first
        ++allocated_;
      }
    }
    const size_t take = std::min(size, kBufferSize - filled_);
    std::memcpy(current_.get() + filled_, data, take);
    filled_ += take;
    data += take;
    size -= take;
    if (filled_ == kBufferSize) {
      std::lock_guard lock(mu_);
      if (error_) return makeError(*error_);
      if (alone_) {
        if (auto w = writeOut(current_.get(), filled_); !w) error_ = w.error().message;
        filled_ = 0;
        if (error_) return makeError(*error_);
        continue;
      }
      queue_.push_back({std::move(current_), filled_});
      filled_ = 0;
      cv_.notify_all();
    }
  }
  return {};
}

Result<uint32_t> DiskWriter::finish() {
  std::unique_lock lock(mu_);
  drain(lock);
  // The thread is idle with nothing queued: the rest is written here, which spares a small
  // file the trip to the other thread.
  if (!error_ && filled_ > 0)
    if (auto r = writeOut(current_.get(), filled_); !r) error_ = r.error().message;
  filled_ = 0;
  file_ = nullptr;
  if (error_) return makeError(*error_);
  return crc_;
}

void DiskWriter::abandon() {
  std::unique_lock lock(mu_);
  for (auto& full : queue_) spare_.push_back(std::move(full.data));
  queue_.clear();
  drain(lock);
  filled_ = 0;
  file_ = nullptr;
}

void DiskWriter::drain(std::unique_lock<std::mutex>& lock) {
  cv_.wait(lock, [&] { return queue_.empty() && !writing_; });
}

Result<void> DiskWriter::writeOut(const char* data, size_t size) {
  if (auto w = file_->writeAll(data, size); !w) return w;
  // Summed while the bytes are at hand, in the order they went into the file: the same value
  // a read of the file gives, without reading it again.
  crc_ = crc32Update(crc_, data, size);
  written_ += size;
  if (written_ - sentToDisk_ >= kWriteBackPiece) {
    file_->startFlush(sentToDisk_, written_ - sentToDisk_);
    sentToDisk_ = written_;
  }
  return {};
}

void DiskWriter::run() {
  std::unique_lock lock(mu_);
  for (;;) {
    cv_.wait(lock, [&] { return stop_ || !queue_.empty(); });
    if (queue_.empty()) return;  // stopping with nothing left to write
    Full full = std::move(queue_.front());
    queue_.pop_front();
    // After a failed write the rest of the file is dropped: the try has failed already.
    const bool skip = error_.has_value();
    writing_ = true;
    lock.unlock();
    Result<void> written = skip ? Result<void>{} : writeOut(full.data.get(), full.size);
    lock.lock();
    writing_ = false;
    if (!written && !error_) error_ = written.error().message;
    spare_.push_back(std::move(full.data));
    cv_.notify_all();
  }
}

}  // namespace vm
