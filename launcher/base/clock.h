#pragma once
// The clock behind every time rule of the backend; tests replace it to control time.
#include <chrono>
#include <cstdint>

namespace vm {

class Clock {
 public:
  virtual ~Clock() = default;
  virtual int64_t nowMillis();  // since 1970-01-01 UTC
  virtual int64_t nowMicros();
  virtual void sleepMicros(int64_t micros);
  void sleepMillis(int64_t millis) { sleepMicros(millis * 1000); }
};

}  // namespace vm
