#pragma once
// The speed limit's schedule for one update: every byte written is due at a time that follows
// from the limit, and a block that comes early waits for its bytes' time. One schedule spans
// all files of the update, so small files and the partial last block of a file count too.
//
// The limit holds from the moment it is on: the schedule starts afresh at the present when the
// limit is switched on, when its value changes and when a pause ends, and a transfer that fell
// behind (slow blocks, the time between files) may make up at most one block, never the time
// it lost.
#include <algorithm>
#include <cstdint>

namespace vm {

class SpeedPacer {
 public:
  // `creditBytes`: how far the schedule may lag behind the present, in bytes at the limit.
  explicit SpeedPacer(uint64_t creditBytes) : creditBytes_(static_cast<double>(creditBytes)) {}

  // Microseconds to wait after `bytes` more were written at `limitKiB` KiB/s. The limit is
  // passed at every block (zero or below while it is off), so a change applies to this block:
  // an off limit waits for nothing and keeps no schedule.
  int64_t delayAfter(uint64_t bytes, int64_t limitKiB, int64_t nowMicros) {
    if (limitKiB <= 0) {
      limitKiB_ = 0;
      return 0;
    }
    const double now = static_cast<double>(nowMicros);
    if (limitKiB != limitKiB_) {
      limitKiB_ = limitKiB;
      due_ = std::max(due_, now);
    }
    const double bytesPerMicro = static_cast<double>(limitKiB) * 1024.0 / 1e6;
    due_ = std::max(due_ + static_cast<double>(bytes) / bytesPerMicro,
                    now - creditBytes_ / bytesPerMicro);
    const double wait = due_ - now;
    return wait > 0 ? static_cast<int64_t>(wait) : 0;
  }

  // A pause ended: the time it lasted grants nothing.
  void resume(int64_t nowMicros) { due_ = std::max(due_, static_cast<double>(nowMicros)); }

 private:
  double creditBytes_;
  int64_t limitKiB_ = 0;  // the limit the schedule runs at; 0 while it is off
  double due_ = 0;        // microseconds: when the bytes paced so far may all have arrived
};

}  // namespace vm
