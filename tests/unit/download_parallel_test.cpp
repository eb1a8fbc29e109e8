// Several files in flight (the "downloadConnections" setting above 1): each file keeps its own
// tries and server rotation, the first file that fails its last try ends the update once the
// others stopped, and pause, speed limit, journal and quit hold for all transfers together.
#include <gtest/gtest.h>

#include <algorithm>
#include <future>

#include "update_fixture.h"

namespace vm {
namespace {

using namespace test;
using SteadyClock = std::chrono::steady_clock;

constexpr int kConnections = 4;

Files eightFiles() {
  Files files;
  for (unsigned i = 0; i < 8; ++i)
    files.push_back({"dir" + std::to_string(i % 3) + "/f" + std::to_string(i),
                     makeContent(kBlock * 2 + 7 * i, 60 + i)});
  return files;
}

// The fixture's App with four transfers at once.
struct ParallelFixture : UpdateFixture {
  explicit ParallelFixture(Files files, std::vector<bool> dead = {false})
      : UpdateFixture(std::move(files), std::move(dead)) {
    AppTestPeer::settings(app()).downloadConnections = kConnections;
  }
  // The entries the local manifest and its journal name, as a later check reads them.
  std::vector<std::string> recorded() {
    std::vector<std::string> names;
    if (auto m = readLocalManifest((dir / "data").string()))
      for (const auto& p : m->Paks) names.push_back(p.Name);
    std::sort(names.begin(), names.end());
    return names;
  }
  std::vector<std::string> names(const std::function<bool(const std::string&)>& keep) {
    std::vector<std::string> out;
    for (const auto& [name, content] : files)
      if (keep(name)) out.push_back(name);
    std::sort(out.begin(), out.end());
    return out;
  }
  int requestsOf(const std::string& name) {
    int n = 0;
    for (size_t i = 0; i < servers.size(); ++i) n += requests(i, name);
    return n;
  }
};

TEST(UpdateGameInParallel, EachFileKeepsItsOwnTriesAndTheFirstToFailEndsTheUpdate) {
  struct Case {
    const char* label;
    std::vector<bool> dead;  // servers where nothing listens
    std::string faulty;      // the file that fails, "" for none
    std::vector<Fault> faults;
    const char* code;    // "" for success
    int faultyRequests;  // requests of the faulty file on the live servers
    const char* logged;  // a line the update logs for the faulty file, after its path
  } cases[] = {
      {"all well", {false}, "", {}, "", 0, ""},
      {"first server down", {true, false}, "", {}, "", 0, ""},
      {"bad data once", {false}, "dir0/f3", {Fault::WrongBytes, Fault::None}, "", 2, ""},
      {"a stall once", {false}, "dir1/f4", {Fault::StallMidBlock, Fault::None}, "", 2, " timeout"},
      {"dropped once", {false}, "dir2/f2", {Fault::DropMidBody, Fault::None}, "", 2, ""},
      {"four failed tries", {false}, "dir2/f5", {Fault::NotFound}, "Tip_Error3", 4, ""},
      {"four bad bodies", {false, false}, "dir1/f1", {Fault::WrongBytes}, "Tip_BadData", 4, ""},
  };
  for (const auto& c : cases) {
    ParallelFixture f(eightFiles(), c.dead);
    f.check();
    // Long enough that a loaded machine's slow block is no stall; the stall outlasts it.
    AppTestPeer::setBlockTimeout(f.app(), std::chrono::milliseconds(1500));
    for (auto& server : f.servers) server->stall = std::chrono::milliseconds(2500);
    if (!c.faulty.empty()) f.fail(c.faulty, c.faults);
    const auto r = f.app().UpdateGame();
    const bool ok = std::string(c.code).empty();
    EXPECT_EQ(r.IsFailed, !ok) << c.label << ": " << r.Data;
    if (!ok) {
      EXPECT_EQ(r.Data, c.code) << c.label;
    }
    if (!c.faulty.empty()) {
      EXPECT_EQ(f.requestsOf(c.faulty), c.faultyRequests) << c.label;
    }
    if (*c.logged) {
      EXPECT_TRUE(f.t.logger->contains("download " + f.target(c.faulty) + c.logged)) << c.label;
    }
    // Every file verified is on disk and recorded, once; the failed one is not recorded.
    const auto recorded = f.recorded();
    for (const auto& [name, content] : f.files) {
      const bool isRecorded = std::binary_search(recorded.begin(), recorded.end(), name);
      if (!ok && name == c.faulty) {
        EXPECT_FALSE(isRecorded) << c.label;
        continue;
      }
      if (ok) {
        EXPECT_TRUE(isRecorded) << c.label << " " << name;
      }
      if (isRecorded) {
        EXPECT_TRUE(readFile(f.game / name) == content) << c.label << " " << name;
      }
      if (name != c.faulty) {
        EXPECT_LE(f.requestsOf(name), 1) << c.label << " " << name;
      }
    }
    if (c.dead.front()) {
      for (const auto& [name, content] : f.files) EXPECT_EQ(f.requests(1, name), 1) << name;
    }
    // What is left is the list without the files verified, in list order.
    std::vector<std::string> left;
    for (const auto& a : AppTestPeer::downloadJobs(f.app())) left.push_back(a.Name);
    std::vector<std::string> expected;
    for (const auto& [name, content] : f.files)
      if (!std::binary_search(recorded.begin(), recorded.end(), name)) expected.push_back(name);
    EXPECT_EQ(left, expected) << c.label;
    if (ok) {
      EXPECT_EQ(f.localManifest().Version, "2.0") << c.label;
      continue;
    }
    // A retry fetches only what is left.
    f.fail(c.faulty, {Fault::None});
    std::map<std::string, int> before;
    for (const auto& [name, content] : f.files) before[name] = f.requestsOf(name);
    EXPECT_FALSE(f.app().UpdateGame().IsFailed) << c.label;
    for (const auto& [name, content] : f.files) {
      const bool wasLeft = std::find(left.begin(), left.end(), name) != left.end();
      EXPECT_EQ(f.requestsOf(name) - before[name], wasLeft ? 1 : 0) << c.label << " " << name;
      EXPECT_TRUE(readFile(f.game / name) == content) << c.label << " " << name;
    }
    EXPECT_EQ(f.localManifest().Paks.size(), f.files.size()) << c.label;
  }
}

// A server that holds every answer until `expected` requests are open at once, or a second
// passed: one file after the other would take a second per file.
struct GatheringServer {
  LoopbackServer server;
  std::mutex mu;
  std::condition_variable cv;
  int open = 0, most = 0;
  Files files = eightFiles();

  GatheringServer() {
    server.server().Get("/PC/manifest.json", [this](const httplib::Request&, httplib::Response& r) {
      r.set_content(manifestJson("2.0", "v2", files), "application/json");
    });
    server.server().Get(R"(/PC/v2/(.*))", [this](const httplib::Request& q, httplib::Response& r) {
      {
        std::unique_lock lock(mu);
        most = std::max(most, ++open);
        cv.notify_all();
        cv.wait_for(lock, std::chrono::seconds(1), [&] { return open >= kConnections; });
      }
      for (const auto& [name, content] : files)
        if ("/PC/v2/" + name == q.path) r.set_content(content, "application/octet-stream");
      std::lock_guard lock(mu);
      --open;
    });
    server.start();
  }
};

TEST(UpdateGameInParallel, KeepsAsManyFilesInFlightAsConnections) {
  TempDir dir;
  GatheringServer server;
  TestApp t = makeTestApp(dir, configWithServers({server.server.url("/PC/")}));
  AppTestPeer::settings(*t.app).downloadConnections = kConnections;
  ASSERT_EQ(t.app->CheckGameUpdate(false).Error, "");
  const auto started = SteadyClock::now();
  EXPECT_FALSE(t.app->UpdateGame().IsFailed);
  EXPECT_EQ(server.most, kConnections);
  // Eight files in two rounds of four, not eight rounds of one.
  EXPECT_LT(SteadyClock::now() - started, std::chrono::seconds(6));
  for (const auto& [name, content] : server.files)
    EXPECT_TRUE(readFile(dir / "data" / "game" / name) == content) << name;
}

TEST(UpdateGameInParallel, TheSpeedLimitHoldsForTheSumOfTheTransfers) {
  ParallelFixture f(eightFiles());
  f.check();
  uint64_t bytes = 0;
  for (const auto& [name, content] : f.files) bytes += content.size();
  constexpr int64_t kLimitKiB = 2048;
  f.app().SetEnableSpeedLimit(true);
  f.app().SetMaxDownloadSpeed(kLimitKiB);
  const auto started = SteadyClock::now();
  EXPECT_FALSE(f.app().UpdateGame().IsFailed);
  const double seconds = std::chrono::duration<double>(SteadyClock::now() - started).count();
  // One block of credit at most; four limits side by side would take a quarter of this.
  const double due = static_cast<double>(bytes - kBlock) / (kLimitKiB * 1024.0);
  EXPECT_GE(seconds, due * 0.95);
}

TEST(UpdateGameInParallel, ALimitLoweredMidWayHoldsForWhatIsLeft) {
  ParallelFixture f(eightFiles());
  f.check();
  int64_t bytes = 0;
  for (const auto& [name, content] : f.files) bytes += static_cast<int64_t>(content.size());
  f.app().SetEnableSpeedLimit(true);
  f.app().SetMaxDownloadSpeed(4096);
  auto running = std::async(std::launch::async, [&] { return f.app().UpdateGame(); });
  ASSERT_TRUE(f.t.shell->waitForEvent("game-update-progress", std::chrono::seconds(10)));
  constexpr int64_t kLowKiB = 1024;
  f.app().SetMaxDownloadSpeed(kLowKiB);
  const auto changed = SteadyClock::now();
  const int64_t left = bytes - AppTestPeer::downloaded(f.app()) - AppTestPeer::downloading(f.app());
  EXPECT_FALSE(running.get().IsFailed);
  const double seconds = std::chrono::duration<double>(SteadyClock::now() - changed).count();
  // The blocks in flight when it changed went at the old limit, one block each at most.
  const double due =
      static_cast<double>(left - static_cast<int64_t>(kConnections * kBlock)) / (kLowKiB * 1024.0);
  EXPECT_GE(seconds, due * 0.95);
}

TEST(UpdateGameInParallel, APauseHoldsEveryTransfer) {
  Files files;
  for (unsigned i = 0; i < 4; ++i)
    files.push_back({"big" + std::to_string(i), makeContent(size_t(2) << 20, 70 + i)});
  ParallelFixture f(files);
  f.check();
  AppTestPeer::setBlockTimeout(f.app(), std::chrono::milliseconds(200));
  f.app().SetEnableSpeedLimit(true);
  f.app().SetMaxDownloadSpeed(8192);  // about a second for all
  auto running = std::async(std::launch::async, [&] { return f.app().UpdateGame(); });
  ASSERT_TRUE(f.t.shell->waitForEvent("game-update-progress", std::chrono::seconds(10)));
  EXPECT_TRUE(f.app().PauseOrResumeUpdateGame());
  std::this_thread::sleep_for(std::chrono::milliseconds(200));  // the blocks in flight end
  const int64_t atPause = AppTestPeer::downloading(f.app()) + AppTestPeer::downloaded(f.app());
  std::this_thread::sleep_for(std::chrono::milliseconds(700));  // far past the block limit
  EXPECT_EQ(AppTestPeer::downloading(f.app()) + AppTestPeer::downloaded(f.app()), atPause);
  EXPECT_FALSE(f.app().PauseOrResumeUpdateGame());
  const auto r = running.get();
  EXPECT_FALSE(r.IsFailed) << r.Data;
  EXPECT_FALSE(f.t.logger->contains("timeout"));
  for (const auto& [name, content] : files) {
    EXPECT_EQ(f.requests(0, name), 1) << name;
    EXPECT_TRUE(readFile(f.game / name) == content) << name;
  }
}

TEST(UpdateGameInParallel, AQuitEndsEveryTransferAtOnce) {
  Files files;
  for (unsigned i = 0; i < 4; ++i)
    files.push_back({"big" + std::to_string(i), makeContent(kBlock * 8, 80 + i)});
  ParallelFixture f(files);
  f.check();
  // Every transfer stalls mid-body far longer than the quit may take.
  AppTestPeer::setBlockTimeout(f.app(), std::chrono::seconds(10));
  f.server(0).stall = std::chrono::seconds(4);
  for (const auto& [name, content] : files) f.fail(name, {Fault::StallMidBlock});
  auto running = std::async(std::launch::async, [&] { return f.app().UpdateGame(); });
  ASSERT_TRUE(waitFor(
      [&] { return AppTestPeer::downloading(f.app()) >= static_cast<int64_t>(4 * kBlock * 4); }));
  const auto quitAt = SteadyClock::now();
  f.app().quitSignal().requestStop();
  EXPECT_EQ(running.get().Data, "Tip_Error3");
  EXPECT_LT(SteadyClock::now() - quitAt, std::chrono::seconds(2));
  EXPECT_FALSE(f.t.logger->contains("timeout"));
}

}  // namespace
}  // namespace vm
