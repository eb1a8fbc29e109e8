#include "launcher/base/task_group.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>

#include "launcher/base/stop_signal.h"

namespace vm {
namespace {

TEST(TaskGroup, WaitsForItsTasksUpToADeadlineAndJoinsThoseThatEnded) {
  StopSignal release;
  std::atomic<int> finished{0};
  TaskGroup group;  // last: its end waits for tasks that use the two above
  for (int i = 0; i < 3; ++i) ASSERT_TRUE(group.start([&] { ++finished; }));
  ASSERT_TRUE(group.start([&] {
    release.wait();
    ++finished;
  }));
  // The held task outlives a deadline that has passed; the others are joined meanwhile.
  EXPECT_FALSE(group.waitUntil(std::chrono::steady_clock::now()));
  // A task counts as running until its thread has returned, a moment after `finished` moved.
  const auto limit = std::chrono::steady_clock::now() + std::chrono::seconds(20);
  while (group.running() > 1 && std::chrono::steady_clock::now() < limit)
    EXPECT_FALSE(group.waitUntil(std::chrono::steady_clock::now() + std::chrono::milliseconds(1)));
  EXPECT_EQ(finished, 3);
  EXPECT_EQ(group.running(), 1u);
  release.requestStop();
  EXPECT_TRUE(group.waitUntil(std::chrono::steady_clock::now() + std::chrono::seconds(20)));
  EXPECT_EQ(group.running(), 0u);
  EXPECT_EQ(finished, 4);
  // Started again after all ended; the destructor waits for this one.
  ASSERT_TRUE(group.start([&] { ++finished; }));
}

}  // namespace
}  // namespace vm
