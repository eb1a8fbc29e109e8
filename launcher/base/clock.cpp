/*
 * Reads the system's wall clock, which can jump when the system time is set, and puts the calling
 * thread to sleep.
 */
#include "launcher/base/clock.h"

#include <thread>

namespace vm {

int64_t Clock::nowMillis() {
  using namespace std::chrono;
  return duration_cast<milliseconds>(system_clock::now().time_since_epoch()).count();
}

int64_t Clock::nowMicros() {
  using namespace std::chrono;
  return duration_cast<microseconds>(system_clock::now().time_since_epoch()).count();
}

void Clock::sleepMicros(int64_t micros) {
  if (micros > 0) std::this_thread::sleep_for(std::chrono::microseconds(micros));
}

}  // namespace vm
