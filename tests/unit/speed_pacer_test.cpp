#include "launcher/app/speed_pacer.h"

#include <gtest/gtest.h>

#include <vector>

namespace vm {
namespace {

constexpr uint64_t kBlock = 131072;

// Runs blocks through a pacer the way the download does: the clock moves by what it waits and
// by the time each step adds on its own (a slow block, a pause). Answers the total wait.
struct Step {
  uint64_t bytes;
  int64_t limit;
  int64_t extraMicros = 0;  // time that passes before the block arrives
};
int64_t run(const std::vector<Step>& steps, std::vector<int64_t>* delays = nullptr) {
  int64_t now = 1'000'000;
  SpeedPacer pacer(now);
  int64_t total = 0;
  for (const auto& s : steps) {
    now += s.extraMicros;
    const int64_t d = pacer.delayAfter(s.bytes, s.limit, now);
    if (delays) delays->push_back(d);
    now += d;
    total += d;
  }
  return total;
}

TEST(SpeedPacer, EveryByteCountsWhateverTheBlockSizes) {
  // Files of 64 KiB, 192 KiB (a full block and a half one) and one that ends in a few bytes.
  std::vector<Step> steps;
  uint64_t bytes = 0;
  for (int i = 0; i < 50; ++i)
    for (uint64_t n :
         {uint64_t{65536}, kBlock, uint64_t{65536}, kBlock, uint64_t{3}, uint64_t{0}}) {
      steps.push_back({n, 1024});
      bytes += n;
    }
  const double expected = static_cast<double>(bytes) * 1e6 / (1024.0 * 1024.0);
  EXPECT_NEAR(static_cast<double>(run(steps)), expected, 1.0);
  for (auto& s : steps) s.limit = 10240;
  EXPECT_NEAR(static_cast<double>(run(steps)), expected / 10, 1.0);
}

TEST(SpeedPacer, ABehindScheduleTransferCatchesUpThenIsPacedAgain) {
  constexpr int64_t kPerBlock = 12500;  // microseconds per block at 10240 KiB/s
  struct Case {
    const char* what;
    std::vector<Step> before;  // what puts the transfer behind
  } cases[] = {
      {"a pause of 1 s", {{kBlock, 10240}, {kBlock, 10240, 1'000'000}}},
      {"one slow block of 1 s", {{kBlock, 10240, 1'000'000}}},
      {"the limit switched on after 1 s unlimited",
       {{kBlock, 0, 250'000}, {kBlock, -1, 250'000}, {kBlock, 0, 500'000}, {kBlock, 10240}}},
  };
  for (const auto& c : cases) {
    std::vector<Step> steps = c.before;
    for (int i = 0; i < 200; ++i) steps.push_back({kBlock, 10240});
    std::vector<int64_t> delays;
    run(steps, &delays);
    // The time it fell behind is made up by undelayed blocks, and no more: once the blocks
    // paced so far are due again, each waits its full share.
    int64_t free = 0;
    size_t i = c.before.size();
    while (i < delays.size() && delays[i] == 0) ++free, ++i;
    EXPECT_NEAR(static_cast<double>(free), 1'000'000.0 / kPerBlock, 2.0) << c.what;
    for (size_t k = i + 1; k < delays.size(); ++k) EXPECT_EQ(delays[k], kPerBlock) << c.what;
  }
}

TEST(SpeedPacer, ALimitChangeAppliesToTheNextBlock) {
  std::vector<int64_t> delays;
  run({{kBlock, 1024}, {kBlock, 10240}, {kBlock, 0}, {kBlock, 2048}}, &delays);
  EXPECT_EQ(delays, (std::vector<int64_t>{125000, 12500, 0, 62500}));
}

}  // namespace
}  // namespace vm
