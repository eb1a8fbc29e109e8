#include "launcher/app/speed_pacer.h"

#include <gtest/gtest.h>

#include <vector>

namespace vm {
namespace {

constexpr uint64_t kBlock = 131072;

// Runs blocks through a pacer the way the download does, on a clock of its own: time moves by
// what the pacer makes it wait and by what each step adds (a pause, a slow block, the time
// between files).
struct Step {
  uint64_t bytes;
  int64_t limit;
  int64_t extraMicros = 0;  // time that passes before the block arrives
  int64_t pauseMicros = 0;  // a pause that ends before the block is read
};
struct Paced {
  std::vector<int64_t> delays;  // one per step
  int64_t elapsed = 0;          // the whole time, waits and the steps' own time
};
Paced run(const std::vector<Step>& steps) {
  const int64_t start = 1'700'000'000'000'000;
  int64_t now = start;
  SpeedPacer pacer(kBlock);
  Paced r;
  for (const auto& s : steps) {
    if (s.pauseMicros > 0) {
      now += s.pauseMicros;
      pacer.resume(now);
    }
    now += s.extraMicros;
    const int64_t d = pacer.delayAfter(s.bytes, s.limit, now);
    r.delays.push_back(d);
    now += d;
  }
  r.elapsed = now - start;
  return r;
}

int64_t microsPerBlock(int64_t limitKiB) {
  return 128 * 1'000'000 / limitKiB;
}

TEST(SpeedPacer, EveryByteCountsWhateverTheBlockSizes) {
  // Files of 64 KiB, 192 KiB (a full block and a half one) and one that ends in a few bytes,
  // with the time between files that a request takes: from its first block on, the whole
  // update takes its bytes' time.
  for (int64_t limit : {1024, 10240}) {
    std::vector<Step> steps;
    uint64_t bytes = 0;
    for (int i = 0; i < 50; ++i)
      for (uint64_t n :
           {uint64_t{3}, uint64_t{0}, uint64_t{65536}, kBlock, uint64_t{65536}, kBlock}) {
        steps.push_back({n, limit, n == kBlock ? 0 : 300});
        bytes += n;
      }
    const double expected =
        300 + static_cast<double>(bytes) * 1e6 / (static_cast<double>(limit) * 1024);
    // Each wait is cut to whole microseconds.
    EXPECT_NEAR(static_cast<double>(run(steps).elapsed), expected,
                static_cast<double>(steps.size()))
        << limit;
  }
}

TEST(SpeedPacer, TheLimitHoldsFromTheMomentItIsOn) {
  // Whatever happened before, the blocks after it each wait their full share: nothing that the
  // transfer lost is made up in a burst.
  struct Case {
    const char* what;
    std::vector<Step> before;  // the last step is the moment after which the limit must hold
    int64_t limit;
  } cases[] = {
      {"a pause of 10 s", {{kBlock, 1024}, {kBlock, 1024, 0, 10'000'000}}, 1024},
      {"the limit switched on after 8 s",
       {{kBlock, 0, 4'000'000}, {kBlock, -1, 4'000'000}, {kBlock, 512}},
       512},
      {"switched on again after 30 minutes off",
       {{kBlock, 1024}, {kBlock, 0, 1'800'000'000}, {kBlock, 1024}},
       1024},
      {"the limit lowered after blocks slower than it",
       {{kBlock, 102400, 5000}, {kBlock, 102400, 5000}, {kBlock, 102400, 5000}, {kBlock, 1024}},
       1024},
      {"the limit raised", {{kBlock, 512}, {kBlock, 512, 3'000'000}, {kBlock, 2048}}, 2048},
  };
  for (const auto& c : cases) {
    std::vector<Step> steps = c.before;
    for (int i = 0; i < 50; ++i) steps.push_back({kBlock, c.limit});
    const Paced r = run(steps);
    for (size_t k = c.before.size() - 1; k < steps.size(); ++k)
      EXPECT_EQ(r.delays[k], microsPerBlock(c.limit)) << c.what << ", block " << k;
  }
}

TEST(SpeedPacer, ATransferBehindScheduleMakesUpOneBlockAtMost) {
  // A slow block or the time between files: one block may follow at once, then every block
  // waits its share again.
  for (int64_t lost : {20'000, 1'000'000, 600'000'000}) {
    std::vector<Step> steps{{kBlock, 10240}, {kBlock, 10240, lost}};
    for (int i = 0; i < 20; ++i) steps.push_back({kBlock, 10240});
    const Paced r = run(steps);
    EXPECT_EQ(r.delays[1], 0) << lost;
    EXPECT_LT(r.delays[2], microsPerBlock(10240)) << lost;
    for (size_t k = 3; k < steps.size(); ++k)
      EXPECT_EQ(r.delays[k], microsPerBlock(10240)) << lost << ", block " << k;
  }
}

TEST(SpeedPacer, ALimitChangeAppliesToTheNextBlock) {
  const Paced r = run({{kBlock, 1024}, {kBlock, 10240}, {kBlock, 0}, {kBlock, 2048}});
  EXPECT_EQ(r.delays, (std::vector<int64_t>{125000, 12500, 0, 62500}));
}

}  // namespace
}  // namespace vm
