#pragma once
// The launcher's quit, as the long loops of its tasks see it: a flag they check between steps
// and a sleep that ends early when the quit comes, so shutdown never waits out a retry pause.
#include <atomic>
#include <condition_variable>
#include <cstdint>
#include <mutex>

#include "launcher/base/clock.h"

namespace vm {

class StopSignal {
 public:
  void requestStop() {
    {
      std::lock_guard lock(mu_);
      stopping_.store(true);
    }
    cv_.notify_all();
  }
  bool stopping() const { return stopping_.load(); }

  // Sleeps `millis` on `clock` in short slices (so a test clock still decides the time), and
  // answers false as soon as a stop was requested, true when the whole time passed.
  bool sleepFor(Clock& clock, int64_t millis) const { return sleepMicros(clock, millis * 1000); }
  bool sleepMicros(Clock& clock, int64_t micros) const {
    constexpr int64_t kSlice = 50000;
    while (micros > 0) {
      if (stopping()) return false;
      const int64_t step = micros < kSlice ? micros : kSlice;
      clock.sleepMicros(step);
      micros -= step;
    }
    return !stopping();
  }

  // Blocks until a stop is requested (for tasks that have nothing else to do).
  void wait() {
    std::unique_lock lock(mu_);
    cv_.wait(lock, [this] { return stopping_.load(); });
  }

 private:
  std::atomic<bool> stopping_{false};
  std::mutex mu_;
  std::condition_variable cv_;
};

}  // namespace vm
