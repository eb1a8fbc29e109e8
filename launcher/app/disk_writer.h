#pragma once
// Writes a downloaded file's bytes into it on a thread of its own. The network side copies
// each piece curl hands it into a buffer and goes on receiving; a full buffer is written by
// the writing thread, which sums the CRC-32 of what it wrote and sends every finished 8 MiB to
// the disk on the way, so the flush before the file's record finds little left. A file that fits
// one buffer never leaves the caller's thread: finish() writes it.
#include <condition_variable>
#include <cstddef>
#include <cstdint>
#include <deque>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

#include "launcher/base/file.h"
#include "launcher/base/result.h"
#include "launcher/base/task_group.h"

namespace vm {

class DiskWriter {
 public:
  // One buffer is one write. The system caches a file in pieces as large as the writes that
  // made them, and larger pieces can be much slower to fill once earlier ones have been
  // flushed; writes of 128 KiB keep to the disk's own rate, and a buffer this small
  // stays in the cache of the core that fills it.
  static constexpr size_t kBufferSize = 128 << 10;
  // Buffers in flight at most: past them put() waits for the disk, which bounds the memory.
  static constexpr size_t kBuffers = 16;
  // Written bytes are sent to the disk in pieces of this.
  static constexpr uint64_t kWriteBackPiece = 8 << 20;

  // With no thread to be had, put() writes each full buffer itself.
  explicit DiskWriter(TaskGroup::Threads threads = TaskGroup::Threads::Start);
  ~DiskWriter();  // stops the thread; a file still begun is abandoned first
  DiskWriter(const DiskWriter&) = delete;
  DiskWriter& operator=(const DiskWriter&) = delete;

  // The bytes put from now on go into `file` at its current position, until finish() or
  // abandon(); what an earlier file left unwritten is dropped. The file stays the caller's; it
  // must outlive the writing. A file that goes on after `offset` bytes already in it passes
  // their CRC-32, which the sum continues.
  void begin(file::File& file, uint32_t crcSoFar = 0, uint64_t offset = 0);
  // Takes a copy of the bytes. Answers the error of an earlier write of this file, if any,
  // and waits while every buffer is on its way to the file.
  Result<void> put(const char* data, size_t size);
  // Returns once every byte put is in the file: their CRC-32, or the first write error.
  Result<uint32_t> finish();
  // Drops what is not written yet and returns once the thread leaves the file alone, so a
  // next try may open the same path.
  void abandon();

 private:
  using Buffer = std::unique_ptr<char[]>;
  struct Full {
    Buffer data;
    size_t size = 0;
  };
  void run();
  // Writes one buffer into the file and sums it; on the thread that holds the file.
  Result<void> writeOut(const char* data, size_t size);
  // Waits until no buffer is queued or being written; with the lock held.
  void drain(std::unique_lock<std::mutex>& lock);

  // The caller's side: the buffer being filled.
  Buffer current_;
  size_t filled_ = 0;

  std::mutex mu_;
  std::condition_variable cv_;
  file::File* file_ = nullptr;
  std::deque<Full> queue_;     // full buffers in file order
  std::vector<Buffer> spare_;  // buffers back from the thread
  size_t allocated_ = 0;
  bool writing_ = false;  // the thread writes a buffer taken from the queue
  bool stop_ = false;
  std::optional<std::string> error_;  // the first write error of this file
  // Touched by the thread while it writes, by the caller only with the queue drained.
  uint32_t crc_ = 0;
  uint64_t written_ = 0;
  uint64_t sentToDisk_ = 0;
  bool alone_ = false;  // no thread: the caller writes
  TaskGroup thread_;    // last: joined before the members above go
};

}  // namespace vm
