#include "launcher/app/progress_meter.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace vm {
namespace {

constexpr int64_t kBlock = 131072;
constexpr int64_t kUnixNow = 1'700'000'000'000;  // a download starts at a real time
using First = ProgressMeter::FirstEvent;

struct Reading {
  int64_t at, received;
};
struct Event {
  int64_t at, received, speed;
  bool operator==(const Event&) const = default;
};

// A block every `stepMs` from the start, up to `blocks` full ones, then the empty read that ends
// the body.
std::vector<Reading> blocksEvery(int64_t stepMs, int64_t blocks) {
  std::vector<Reading> out;
  for (int64_t k = 1; k <= blocks; ++k) out.push_back({stepMs * k, kBlock * k});
  out.push_back({stepMs * (blocks + 1), kBlock * blocks});
  return out;
}

std::string shown(const std::vector<Event>& events) {
  std::string out;
  for (const auto& e : events)
    out += std::to_string(e.at) + ":" + std::to_string(e.received) + "@" + std::to_string(e.speed) +
           " ";
  return out;
}

TEST(ProgressMeter, SamplesSpeedAfterMoreThanASecondAndSpacesEvents100msApart) {
  const struct {
    const char* name;
    First first;
    int64_t start, already;         // start time, and bytes counted before it
    std::vector<Reading> readings;  // times from the start
    std::vector<Event> events;      // what the readings emit, in order
  } cases[] = {
      {"launcher download: the first event after the spacing, the window exactly 1000 ms",
       First::AfterSpacing,
       kUnixNow,
       0,
       {{50, 65536},
        {99, 131072},
        {100, 196608},
        {199, 262144},
        {1000, 327680},  // not more than 1000 ms: no sample yet
        {1001, 393216},  // sampled (393216 * 1000 / 1001), but 1 ms after the last event
        {1101, 458752}},
       {{100, 196608, 0}, {1000, 327680, 0}, {1101, 458752, 392823}}},
      {"game download: a block every 40 ms, the first event at once",
       First::AtOnce,
       kUnixNow,
       0,
       blocksEvery(40, 30),
       // Events at blocks 1, 4, ..., 28 and at the empty end read (the 31st); the first sample
       // at block 26 (1040 ms): 26 blocks * 1000 / 1040.
       {{40, kBlock, 0},
        {160, kBlock * 4, 0},
        {280, kBlock * 7, 0},
        {400, kBlock * 10, 0},
        {520, kBlock * 13, 0},
        {640, kBlock * 16, 0},
        {760, kBlock * 19, 0},
        {880, kBlock * 22, 0},
        {1000, kBlock * 25, 0},
        {1120, kBlock * 28, 3276800},
        {1240, kBlock * 30, 3276800}}},
      {"a retry: bytes verified before count for progress, not for speed; later windows start "
       "at the last sample",
       First::AtOnce,
       kUnixNow,
       3000,
       {{10, 3100}, {1011, 4100}, {2022, 6122}},
       {{10, 3100, 0}, {1011, 4100, 1088}, {2022, 6122, 2000}}},
  };
  for (const auto& c : cases) {
    ProgressMeter meter;
    meter.start(c.start, c.already, c.first);
    std::vector<Event> events;
    for (const auto& r : c.readings)
      if (meter.advance(c.start + r.at, r.received))
        events.push_back({r.at, r.received, meter.lastCheckSpeed});
    EXPECT_EQ(events, c.events) << c.name << "\n got: " << shown(events);
  }
}

}  // namespace
}  // namespace vm
