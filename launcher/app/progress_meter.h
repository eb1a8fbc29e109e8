#pragma once
// The speed and the event pacing of one download, shared by the game download and the
// launcher's own: the speed is sampled over windows of more than a second, and progress events
// are at least 100 ms apart. Times are Unix milliseconds, sizes bytes.
#include <cstdint>

namespace vm {

struct ProgressMeter {
  static constexpr int64_t kSpeedWindowMs = 1000;  // a sample needs more than this
  static constexpr int64_t kEventSpacingMs = 100;

  int64_t lastCheckSpeedTime = 0;  // time of the last speed sample
  int64_t lastCheckSize = 0;       // bytes received at that sample
  int64_t lastCheckSpeed = 0;      // bytes per second measured then; 0 until the first sample
  int64_t lastNotifyProgress = 0;  // time of the last progress event

  enum class FirstEvent { AtOnce, AfterSpacing };

  // A download begins at `now` with `received` bytes already counted.
  void start(int64_t now, int64_t received, FirstEvent first) {
    lastCheckSpeedTime = now;
    lastCheckSize = received;
    lastCheckSpeed = 0;
    lastNotifyProgress = first == FirstEvent::AtOnce ? 0 : now;
  }

  // After a block: samples the speed once the window is long enough, and answers whether a
  // progress event is due (counting it as sent).
  bool advance(int64_t now, int64_t received) {
    const int64_t window = now - lastCheckSpeedTime;
    if (window > kSpeedWindowMs) {
      lastCheckSpeed = (received - lastCheckSize) * 1000 / window;
      lastCheckSize = received;
      lastCheckSpeedTime = now;
    }
    return eventDue(now, kEventSpacingMs);
  }

  // The pacing alone, for progress without a speed: true (and counted) once `spacingMs` passed
  // since the last event.
  bool eventDue(int64_t now, int64_t spacingMs) {
    if (now - lastNotifyProgress < spacingMs) return false;
    lastNotifyProgress = now;
    return true;
  }
};

}  // namespace vm
