#pragma once
// The speed limit's schedule for one update: every byte written is due at a time that follows
// from the limit, and a block that comes early waits for its bytes' time. One schedule spans
// all files of the update, so small files and the partial last block of a file count too.
#include <cstdint>

namespace vm {

class SpeedPacer {
 public:
  explicit SpeedPacer(int64_t startMicros) : due_(static_cast<double>(startMicros)) {}

  // Microseconds to wait after `bytes` more were written at `limitKiB` KiB/s. The limit is
  // passed at every block, so a change applies to the next one; a limit of zero or below waits
  // for nothing and moves no schedule. A transfer behind schedule (slow blocks, a pause, a limit
  // switched on mid-way) waits for nothing until its bytes are due after `nowMicros` again.
  int64_t delayAfter(uint64_t bytes, int64_t limitKiB, int64_t nowMicros) {
    if (limitKiB <= 0) return 0;
    due_ += static_cast<double>(bytes) * 1e6 / (static_cast<double>(limitKiB) * 1024.0);
    const double wait = due_ - static_cast<double>(nowMicros);
    return wait > 0 ? static_cast<int64_t>(wait) : 0;
  }

 private:
  double due_;  // microseconds: when the bytes paced so far may all have arrived
};

}  // namespace vm
