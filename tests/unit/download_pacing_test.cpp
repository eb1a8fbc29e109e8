// The speed limit over real downloads: it holds from the moment it is on, however long the
// transfer was paused, held up or unlimited before.
#include <gtest/gtest.h>

#include <future>

#include "update_fixture.h"

namespace vm {
namespace {

using namespace test;
using SteadyClock = std::chrono::steady_clock;

constexpr int64_t kLimitKiB = 10240;
constexpr double kBytesPerSecond = kLimitKiB * 1024.0;

// One large file on a loopback content server, which may hold back the rest of the body for a
// while once its first bytes are out; the moment it sends on is kept.
struct HoldingServer {
  TempDir dir;
  LoopbackServer server;
  std::string content = makeContent(size_t(32) << 20, 31);
  size_t holdAfter = 0;  // bytes sent before the hold; none when 0
  std::chrono::milliseconds hold{0};
  std::atomic<SteadyClock::rep> sentOnAt{0};
  TestApp t;

  explicit HoldingServer(size_t holdAfterBytes = 0, std::chrono::milliseconds holdFor = {})
      : holdAfter(holdAfterBytes), hold(holdFor) {
    server.server().Get("/PC/manifest.json", [this](const httplib::Request&, httplib::Response& r) {
      r.set_content(manifestJson("2.0", "v2", {{"big", content}}), "application/json");
    });
    server.server().Get("/PC/v2/big", [this](const httplib::Request&, httplib::Response& r) {
      r.set_content_provider(content.size(), "application/octet-stream",
                             [this](size_t offset, size_t length, httplib::DataSink& sink) {
                               if (offset < holdAfter)
                                 length = std::min(length, holdAfter - offset);
                               if (offset == holdAfter && hold.count() > 0) {
                                 std::this_thread::sleep_for(hold);
                                 sentOnAt = SteadyClock::now().time_since_epoch().count();
                               }
                               return sink.write(content.data() + offset, length);
                             });
    });
    server.start();
    t = makeTestApp(dir, configWithServers({server.url("/PC/")}));
    EXPECT_EQ(app().CheckGameUpdate(false).Error, "");
    app().SetMaxDownloadSpeed(kLimitKiB);
  }
  App& app() { return *t.app; }
  int64_t received() { return AppTestPeer::downloading(app()); }
  bool waitForBytes(int64_t n) {
    return waitFor([&] { return received() >= n; }, std::chrono::seconds(20));
  }
};

// The bytes of a window that starts at `from`, when `before` were in: at most what the limit
// lets through in the window's time, and a few blocks for the one in hand and its credit. A
// pacer that makes up lost time lets through the whole lost time's worth at once.
void expectPacedAfter(HoldingServer& s, SteadyClock::time_point from, int64_t before,
                      const char* what) {
  std::this_thread::sleep_until(from + std::chrono::milliseconds(300));
  const int64_t bytes = s.received() - before;
  const double seconds = std::chrono::duration<double>(SteadyClock::now() - from).count();
  EXPECT_LE(static_cast<double>(bytes), kBytesPerSecond * seconds + 4.0 * kBlock)
      << what << ": " << bytes << " bytes in " << seconds << " s";
  // The rest goes unlimited, so the test does not wait for it.
  s.app().SetEnableSpeedLimit(false);
}

TEST(UpdateGame, AfterAPauseTheSpeedLimitHoldsAtOnce) {
  HoldingServer s;
  s.app().SetEnableSpeedLimit(true);
  auto running = std::async(std::launch::async, [&] { return s.app().UpdateGame(); });
  ASSERT_TRUE(s.waitForBytes(2 * kBlock));
  ASSERT_TRUE(s.app().PauseOrResumeUpdateGame());
  std::this_thread::sleep_for(std::chrono::seconds(1));  // ten megabytes' time at the limit
  const int64_t before = s.received();
  const auto resumed = SteadyClock::now();
  ASSERT_FALSE(s.app().PauseOrResumeUpdateGame());
  expectPacedAfter(s, resumed, before, "after the pause");
  const auto r = running.get();
  EXPECT_FALSE(r.IsFailed) << r.Data;
  EXPECT_TRUE(readFile(s.dir / "data" / "game" / "big") == s.content);
}

TEST(UpdateGame, ASpeedLimitSwitchedOnMidWayHoldsAtOnce) {
  // The body stops for a second after its first blocks; the limit comes on meanwhile.
  HoldingServer s(4 * kBlock, std::chrono::milliseconds(1000));
  auto running = std::async(std::launch::async, [&] { return s.app().UpdateGame(); });
  ASSERT_TRUE(s.waitForBytes(kBlock));
  s.app().SetEnableSpeedLimit(true);
  ASSERT_TRUE(waitFor([&] { return s.sentOnAt.load() != 0; }, std::chrono::seconds(20)));
  // No more than the bytes before the hold were in when it ended.
  expectPacedAfter(s, SteadyClock::time_point(SteadyClock::duration(s.sentOnAt.load())),
                   static_cast<int64_t>(s.holdAfter), "after the limit came on");
  const auto r = running.get();
  EXPECT_FALSE(r.IsFailed) << r.Data;
  EXPECT_TRUE(readFile(s.dir / "data" / "game" / "big") == s.content);
}

TEST(UpdateGame, AfterAPauseEveryBlockWaitsItsFullShare) {
  constexpr int64_t kBlocks = 100;
  constexpr int64_t kPerBlock = 12500;  // microseconds per block at 10240 KiB/s
  constexpr int64_t kPoll = 100000;     // one look at the pause flag
  UpdateFixture f({{"x", makeContent(kBlock * kBlocks, 12)}}, {false}, /*fakeClock=*/true);
  f.check();
  f.clock->realSleepMicros = 2000;  // 100 ms of fake time pass in 2 ms
  f.app().SetEnableSpeedLimit(true);
  f.app().SetMaxDownloadSpeed(kLimitKiB);
  auto running = std::async(std::launch::async, [&] { return f.app().UpdateGame(); });
  ASSERT_TRUE(f.t.shell->waitForEvent("game-update-progress", std::chrono::seconds(10)));
  const int64_t atPause = f.clock->slept.load();
  ASSERT_TRUE(f.app().PauseOrResumeUpdateGame());
  // At most one block goes on once the flag is set, so the rest are looks at the flag.
  ASSERT_TRUE(waitFor([&] { return f.clock->slept.load() >= atPause + 3 * kPoll; }));
  ASSERT_FALSE(f.app().PauseOrResumeUpdateGame());
  ASSERT_FALSE(running.get().IsFailed);
  // Fake time moves only by sleeping: what was slept is the blocks' pacing and the pause's
  // looks at its flag. Each block waited its full share, none was let through to make up for
  // the pause.
  const int64_t paused = f.clock->slept.load() - kBlocks * kPerBlock;
  EXPECT_GE(paused, kPoll);
  EXPECT_EQ(paused % kPoll, 0) << paused;
}

}  // namespace
}  // namespace vm
