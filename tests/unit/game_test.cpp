// Starting the game: a real child process stands in for the game and records how it was started;
// a fake service manager records its call. Nothing here touches the real system's services.
#include <gtest/gtest.h>
#include <httplib.h>

#include <atomic>
#include <chrono>
#include <future>
#include <mutex>
#include <thread>

#include "launcher/base/path.h"
#include "launcher/main/wake_listener.h"
#include "tests/support/stand_in.h"
#include "tests/support/test_app.h"
#include "tests/support/test_support.h"

namespace vm::test {
namespace {

using namespace std::chrono_literals;

// What the launcher saw at each process it started.
struct SpawnRecord {
  std::string program;
  bool gameExec;
  bool appHide;
  bool visible;
};

// The real process start, with the service manager replaced by a script of the test's and a
// note of the App's state at every start.
class GamePlatform : public TestPlatform {
 public:
  using TestPlatform::TestPlatform;
  std::vector<std::string> serviceStopCommand(const std::string& service) override {
    return {serviceProgram, "stop", service};
  }
  Result<int> runAndWait(const std::vector<std::string>& argv) override {
    if (app) {
      std::lock_guard lock(mu);
      spawns.push_back(
          {argv.at(0), app->GameRunCheck(), app->runState.AppHide.load(), shell->visible()});
    }
    return Platform::runAndWait(argv);
  }
  std::vector<SpawnRecord> records() {
    std::lock_guard lock(mu);
    return spawns;
  }

  std::string serviceProgram;
  App* app = nullptr;
  FakeShell* shell = nullptr;
  std::mutex mu;
  std::vector<SpawnRecord> spawns;
};

struct GameFixture : ::testing::Test {
  TempDir dir;
  std::shared_ptr<GamePlatform> platform =
      std::make_shared<GamePlatform>((dir / "vellmarch-launcher").string());
  TestApp t;
  fs::path record = dir / "game-argv";         // the game's argv, one per line
  fs::path streams = dir / "game-streams";     // where its stdin, stdout and stderr lead
  fs::path hold = dir / "game-hold";           // the game runs while this exists
  fs::path serviceLog = dir / "service-call";  // the service manager's argv

  void makeApp(std::vector<std::string> args = {}) {
    AppServices services;
    services.platform = platform;
    t = makeTestApp(dir, testConfig(), services, std::move(args));
    ASSERT_TRUE(t.app);
    platform->app = t.app.get();
    platform->shell = t.shell.get();
    t.shell->showWindow();  // the page showed the window before the player pressed start
  }

  // The fake service manager: records its arguments and exits with `code`, after `holdFile`
  // is gone when one is given.
  void writeService(int code, const fs::path& holdFile = {}) {
    platform->serviceProgram = (dir / programName("fake-systemctl")).string();
    writeStandIn(platform->serviceProgram,
                 {.record = serviceLog, .withProgram = false, .hold = holdFile, .exitCode = code});
  }

  static fs::path gameExe(const std::string& dataPath) {
    return fs::path(dataPath) / "game" / "Game" / "Binaries" / "Win64" / "Game.exe";
  }

  // The fake game: records its program and arguments and where its streams lead, then runs
  // while the hold file exists.
  void writeGame(const std::string& dataPath, int code, bool holdOpen = false) {
    if (holdOpen) writeFile(hold, "");
    writeStandIn(gameExe(dataPath),
                 {.record = record, .streams = streams, .hold = hold, .exitCode = code});
  }

  std::string dataPath() const { return t.app->GetPreference().DataPath; }
};

TEST_F(GameFixture, ArgumentsReachTheGameOneEachAsTheTableGivesThem) {
  struct Case {
    std::string label;
    std::string folder;    // the data folder as created on disk
    std::string asStored;  // the data folder as the preference holds it
    std::vector<std::string> launcherArgs;
    std::vector<std::string> extra;  // what reaches the game after the three fixed arguments
  };
  const std::string base = dir.str();
  const auto in = [&](const char* name) { return path::join(base, name); };
  const std::vector<Case> cases = {
      {"spaces in the data folder", in("my games/data"), in("my games/data"), {}, {}},
      {"trailing separator", in("d1"), base + "/d1/", {}, {}},
      {"repeated separators, . and ..", in("d2"), base + "//x/..//./d2", {}, {}},
      {"extra arguments in order, one with spaces",
       in("d3"),
       in("d3"),
       {"-windowed", "two words", "-channelid=dropped", "-x=\"q\""},
       {"-windowed", "two words", "-x=\"q\""}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.label);
    fs::remove(record);
    makeApp(c.launcherArgs);
    writeService(0);
    fs::create_directories(c.folder);
    AppTestPeer::preference(*t.app).setDataPath(c.asStored);
    writeGame(c.folder, 0);

    t.app->StartGame();

    std::vector<std::string> expected = {
        gameExe(c.folder).string(), "-FeatureLevelES31", "-ChannelID=tamblin",
        "-userdir=\"" + (fs::path(c.folder) / "game").string() + "\""};
    expected.insert(expected.end(), c.extra.begin(), c.extra.end());
    EXPECT_EQ(readLines(record), expected);
    EXPECT_EQ(readLines(streams), (std::vector<std::string>{"null", "null", "null"}));
    EXPECT_FALSE(t.logger->contains("StartGame"));
  }
}

TEST_F(GameFixture, WhileTheGameRunsTheWindowIsHiddenAndASecondStartChangesNothing) {
  makeApp();
  writeService(0);
  writeGame(dataPath(), 0, /*holdOpen=*/true);
  EXPECT_FALSE(t.app->GameRunCheck());

  auto running = std::async(std::launch::async, [&] { t.app->StartGame(); });
  ASSERT_TRUE(waitFor([&] { return fs::exists(record); }));

  EXPECT_TRUE(t.app->GameRunCheck());
  EXPECT_TRUE(t.app->runState.AppHide.load());
  EXPECT_FALSE(t.shell->visible());
  EXPECT_EQ(t.shell->hides(), 1);

  // A second call completes at once and touches neither window nor flags.
  t.app->StartGame();
  EXPECT_TRUE(t.logger->contains("StartGame already started"));
  EXPECT_EQ(t.shell->hides(), 1);
  EXPECT_TRUE(t.app->GameRunCheck());
  EXPECT_EQ(running.wait_for(0ms), std::future_status::timeout);

  fs::remove(hold);
  ASSERT_EQ(running.wait_for(10s), std::future_status::ready);
  EXPECT_FALSE(t.app->GameRunCheck());
  EXPECT_FALSE(t.app->runState.AppHide.load());
  EXPECT_TRUE(t.shell->visible());
  EXPECT_EQ(t.shell->shows(), 2);  // the page's show, then the one at the game's end

  // The service was stopped before the game, hidden but not yet running; the game ran with
  // GameExec set. Exactly one game was started.
  const auto spawns = platform->records();
  ASSERT_EQ(spawns.size(), 2u);
  EXPECT_EQ(spawns[0].program, platform->serviceProgram);
  EXPECT_FALSE(spawns[0].gameExec);
  EXPECT_TRUE(spawns[0].appHide);
  EXPECT_FALSE(spawns[0].visible);
  EXPECT_EQ(spawns[1].program, gameExe(dataPath()).string());
  EXPECT_TRUE(spawns[1].gameExec);
}

TEST_F(GameFixture, ASecondStartWhileTheServiceIsBeingStoppedStartsNoSecondGame) {
  makeApp();
  const fs::path serviceHold = dir / "service-hold";
  writeFile(serviceHold, "");
  writeService(0, serviceHold);
  writeGame(dataPath(), 0);

  auto first = std::async(std::launch::async, [&] { t.app->StartGame(); });
  ASSERT_TRUE(waitFor([&] { return fs::exists(serviceLog); }));
  EXPECT_FALSE(t.app->GameRunCheck());  // the service stop comes before the game
  t.app->StartGame();
  EXPECT_TRUE(t.logger->contains("StartGame already started"));

  fs::remove(serviceHold);
  ASSERT_EQ(first.wait_for(10s), std::future_status::ready);
  EXPECT_EQ(platform->records().size(), 2u);    // one service stop, one game
  EXPECT_EQ(readLines(serviceLog).size(), 2u);  // "stop", "OrvaneProtect": called once
}

TEST_F(GameFixture, AFailedOrFailingGameIsLoggedAndTheWindowComesBack) {
  struct Case {
    std::string label;
    bool writeExe;
    int exitCode;
    std::string logLine;  // the start of the expected log line
  };
  const std::string exe = gameExe((dir / "data").string()).string();
  const std::vector<Case> cases = {
      {"missing Game.exe", false, 0, "StartGame " + missingProgramError(exe)},
      {"non-zero exit", true, 3, "StartGame exit status 3"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.label);
    makeApp();
    ASSERT_EQ(gameExe(dataPath()).string(), exe);
    writeService(0);
    fs::create_directories(gameExe(dataPath()).parent_path());
    fs::remove(gameExe(dataPath()));
    if (c.writeExe) writeGame(dataPath(), c.exitCode);

    t.app->StartGame();

    const auto lines = t.logger->lines();
    ASSERT_FALSE(lines.empty());
    EXPECT_EQ(lines.back().rfind(c.logLine, 0), 0u) << lines.back();
    EXPECT_FALSE(t.app->GameRunCheck());
    EXPECT_FALSE(t.app->runState.AppHide.load());
    EXPECT_EQ(t.shell->hides(), 1);
    EXPECT_EQ(t.shell->shows(), 2);
    EXPECT_TRUE(t.shell->visible());
  }
}

TEST_F(GameFixture, ServiceStopOutcomesAndTheirLogLines) {
  struct Case {
    std::string label;
    int code;
    bool programExists;
    std::vector<std::string> lines;  // log lines of stopProtectService
  };
  const std::string missing = (dir / programName("no-such-systemctl")).string();
  const std::vector<Case> cases = {
      {"stopped", 0, true, {}},
      {"not running or not installed",
       5,
       true,
       {"for promise gameprocess already close:", "stop orvane protect service exit status 5"}},
      {"no service manager",
       0,
       false,
       {"for promise gameprocess already close:",
        "stop orvane protect service " + missingProgramError(missing)}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.label);
    makeApp();
    fs::remove(serviceLog);
    writeService(c.code);
    if (!c.programExists) platform->serviceProgram = missing;
    writeGame(dataPath(), 0);

    t.app->StartGame();

    EXPECT_EQ(t.logger->lines(), c.lines);
    if (c.programExists) {
      EXPECT_EQ(readLines(serviceLog), (std::vector<std::string>{"stop", "OrvaneProtect"}));
    }
    EXPECT_TRUE(fs::exists(record));  // the game starts whatever the service did
  }
}

TEST_F(GameFixture, AWakeUpShowsTheWindowOnlyWhileItIsHiddenForTheGame) {
  makeApp();
  writeService(0);
  writeGame(dataPath(), 0, /*holdOpen=*/true);
  const int port = freePort();
  // The listener serves on a thread of the test until the case ends.
  StopSignal stop;
  std::thread listener([&] { serveWakeRequests(*t.app, port, stop); });
  struct StopAtEnd {
    StopSignal& stop;
    std::thread& listener;
    ~StopAtEnd() {
      stop.requestStop();
      listener.join();
    }
  } stopAtEnd{stop, listener};
  httplib::Client wake("127.0.0.1", port);
  ASSERT_TRUE(waitFor([&] { return static_cast<bool>(wake.Get("/")); }));
  EXPECT_EQ(t.shell->shows(), 1);  // not hidden: a wake-up changes nothing

  auto running = std::async(std::launch::async, [&] { t.app->StartGame(); });
  ASSERT_TRUE(waitFor([&] { return fs::exists(record); }));
  auto res = wake.Post("/any/path");
  ASSERT_TRUE(res);
  EXPECT_EQ(res->status, 200);
  EXPECT_EQ(res->body, "");
  EXPECT_EQ(t.shell->shows(), 2);
  EXPECT_TRUE(t.shell->visible());
  EXPECT_TRUE(t.app->runState.AppHide.load()) << "the wake-up does not clear AppHide";

  fs::remove(hold);
  ASSERT_EQ(running.wait_for(10s), std::future_status::ready);
  EXPECT_EQ(t.shell->shows(), 3);
  EXPECT_FALSE(t.app->runState.AppHide.load());
}

}  // namespace
}  // namespace vm::test
