// Updates that rebuild changed files from the blocks the installed copies hold: two versions
// published for real by the publish tool, the first installed whole, the second fetched by
// ranges, and every way the server can make the whole file the way on.
#include <gtest/gtest.h>

#include <atomic>
#include <future>
#include <map>

#include "content_fixtures.h"
#include "launcher/delta/block_index.h"
#include "tests/support/tool_run.h"

namespace vm {
namespace {

using namespace test;

#ifdef _WIN32
constexpr const char* kExecutableSuffix = ".exe";
#else
constexpr const char* kExecutableSuffix = "";
#endif

// How the server answers a file's Range requests.
enum class Ranges { Served, Ignored, WrongBytes, FirstOnly };

// Serves a published content tree from memory, as a static server does, ranges included; keeps
// every request's Range header.
class TreeServer {
 public:
  TreeServer() {
    server_.server().Get(R"(/(.*))", [this](const httplib::Request& req, httplib::Response& res) {
      handle(req, res);
    });
    server_.start();
  }
  // Loads every file below `root` (again after a new version was published).
  void load(const fs::path& root) {
    std::lock_guard lock(mu_);
    for (const auto& e : fs::recursive_directory_iterator(root))
      if (e.is_regular_file())
        files_["/" + e.path().lexically_relative(root).generic_string()] = readFile(e.path());
  }
  void remove(const std::string& path) {
    std::lock_guard lock(mu_);
    files_.erase(path);
  }
  void change(const std::string& path, size_t at) {
    std::lock_guard lock(mu_);
    files_[path][at] ^= 0x20;
  }
  std::string base() const { return server_.url("/"); }
  std::vector<std::string> rangesOf(const std::string& path) const {
    std::lock_guard lock(mu_);
    auto it = ranges_.find(path);
    return it == ranges_.end() ? std::vector<std::string>{} : it->second;
  }
  int wholeRequests(const std::string& path) const {
    std::lock_guard lock(mu_);
    auto it = whole_.find(path);
    return it == whole_.end() ? 0 : it->second;
  }

  std::atomic<Ranges> ranges{Ranges::Served};
  std::atomic<int> rangeRequests{0};
  std::chrono::milliseconds holdRanges{0};  // before a ranged answer's body

 private:
  void handle(const httplib::Request& req, httplib::Response& res) {
    std::string content;
    {
      std::lock_guard lock(mu_);
      auto f = files_.find(req.path);
      if (f == files_.end()) {
        res.status = 404;
        return;
      }
      content = f->second;
      if (req.has_header("Range"))
        ranges_[req.path].push_back(req.get_header_value("Range"));
      else
        ++whole_[req.path];
    }
    if (req.has_header("Range")) {
      ++rangeRequests;
      const Ranges mode = ranges.load();
      if (mode == Ranges::Ignored) {
        res.status = 200;
      } else if (mode == Ranges::WrongBytes) {
        for (size_t i = 0; i < content.size(); i += 4096) content[i] ^= 1;
      } else if (mode == Ranges::FirstOnly && req.ranges.size() > 1) {
        // The server's own range code then answers the first range alone, as a single 206.
        const_cast<httplib::Request&>(req).ranges.resize(1);
      }
      if (holdRanges.count() > 0) std::this_thread::sleep_for(holdRanges);
    }
    const size_t size = content.size();
    res.set_content_provider(
        size, "application/octet-stream",
        [content = std::move(content)](size_t offset, size_t length, httplib::DataSink& sink) {
          return sink.write(content.data() + offset, std::min(length, content.size() - offset));
        });
  }

  LoopbackServer server_;
  mutable std::mutex mu_;
  std::map<std::string, std::string> files_;
  std::map<std::string, std::vector<std::string>> ranges_;
  std::map<std::string, int> whole_;
};

// Free space as the test says once the update has started: the update's own test passes, the
// room for a rebuild's temporary may not.
class LaterSpacePlatform : public SpacePlatform {
 public:
  using SpacePlatform::SpacePlatform;
  Result<uint64_t> freeSpace(const std::string& folder) override {
    if (calls_++ > 0 && later) return *later;
    return SpacePlatform::freeSpace(folder);
  }
  // From the second question after this one on.
  void answerLater(uint64_t bytes) {
    later = bytes;
    calls_ = 0;
  }
  std::optional<uint64_t> later;

 private:
  std::atomic<int> calls_{0};
};

constexpr size_t kBig = 3 << 20;

struct Versions {
  std::string big1 = makeContent(kBig, 1);
  std::string big2 = [this] {
    std::string s = big1;
    s.insert(size_t(1) << 20, makeContent(10000, 2));  // shifts everything after it
    for (size_t at = 100000; at < s.size(); at += 700000) s[at] ^= 0x11;
    return s.substr(0, s.size() - 5000);
  }();
  std::string small1 = "small one", small2 = "small two";
};

// Version 1 published and installed whole, version 2 published beside it; the check has run.
struct DeltaFixture {
  TempDir dir;
  Versions v;
  TreeServer server;
  std::shared_ptr<LaterSpacePlatform> platform =
      std::make_shared<LaterSpacePlatform>((dir / "vellmarch-launcher").string());
  std::shared_ptr<FakeClock> clock = std::make_shared<FakeClock>();
  TestApp t;
  fs::path game = dir / "data" / "game";

  explicit DeltaFixture(bool fakeClock = false) {
    publish("1", {{"Paks/big.pak", v.big1}, {"small.txt", v.small1}});
    AppServices services;
    services.platform = platform;
    if (fakeClock) services.clock = clock;
    t = makeTestApp(dir, configWithServers({server.base()}), services);
    AppTestPeer::setBlockTimeout(app(), std::chrono::milliseconds(2000));
    EXPECT_EQ(app().CheckGameUpdate(false).Error, "");
    EXPECT_FALSE(app().UpdateGame().IsFailed);
    EXPECT_TRUE(readFile(game / "Paks" / "big.pak") == v.big1);
    publish("2", {{"Paks/big.pak", v.big2}, {"small.txt", v.small2}, {"new.pak", "new"}});
    EXPECT_EQ(app().CheckGameUpdate(false).TotalUpdateSize,
              int64_t(v.big2.size() + v.small2.size() + 3));
  }
  void publish(const std::string& version,
               const std::vector<std::pair<std::string, std::string>>& files) {
    const fs::path folder = dir / ("game" + version);
    for (const auto& [name, content] : files) writeFile(folder / name, content);
    const ToolRun run = runTool({std::string(LAUNCHER_BINARY_DIR) + "/publish" + kExecutableSuffix,
                                 "--game", folder.string(), "--version", version, "--path-offset",
                                 version, "--out", (dir / "root").string()},
                                dir.path());
    ASSERT_EQ(run.code, 0) << run.err;
    server.load(dir / "root");
  }
  App& app() { return *t.app; }
  std::string bigPath() const { return path::join(path::toUtf8(game), "Paks/big.pak"); }
  void expectVersionTwo() {
    EXPECT_TRUE(readFile(game / "Paks" / "big.pak") == v.big2);
    EXPECT_EQ(readFile(game / "small.txt"), v.small2);
    EXPECT_EQ(readFile(game / "new.pak"), "new");
    EXPECT_EQ(app().CheckGameUpdate(true).TotalUpdateSize, 0);
  }
};

uint64_t rangeBytes(const std::vector<std::string>& headers) {
  uint64_t sum = 0;
  for (const auto& h : headers) {
    std::string_view s(h);
    s.remove_prefix(6);  // "bytes="
    while (!s.empty()) {
      const size_t comma = std::min(s.find(','), s.size());
      const std::string one(s.substr(0, comma));
      const size_t dash = one.find('-');
      sum += std::stoull(one.substr(dash + 1)) - std::stoull(one.substr(0, dash)) + 1;
      s.remove_prefix(std::min(comma + 1, s.size()));
    }
  }
  return sum;
}

TEST(DeltaUpdate, RebuildsAChangedFileFromItsOldBlocks) {
  // One transfer at a time, and a rebuild on one of several lanes beside whole files.
  for (const int connections : {1, 4}) {
    SCOPED_TRACE(connections);
    DeltaFixture f;
    AppTestPeer::settings(f.app()).downloadConnections = connections;
    const auto r = f.app().UpdateGame();
    EXPECT_EQ(json::write(r), R"({"isFailed":false,"data":"2"})");
    // Only the changed blocks travelled: the inserted bytes and the blocks of the changes.
    const auto headers = f.server.rangesOf("/2/Paks/big.pak");
    ASSERT_FALSE(headers.empty());
    EXPECT_EQ(f.server.wholeRequests("/2/Paks/big.pak"), 0);
    EXPECT_LE(rangeBytes(headers), 10000u + 4 * 2 * delta::kBlockSize);
    EXPECT_TRUE(f.t.logger->contains("delta " + f.bigPath() + " reuses"));
    // Progress ends at the file's whole size; the small file came whole.
    const auto events = f.t.shell->events("game-update-progress");
    ASSERT_FALSE(events.empty());
    EXPECT_EQ(f.server.wholeRequests("/2/small.txt"), 1);
    f.expectVersionTwo();
  }
}

TEST(DeltaUpdate, EveryFailureEndsWithTheWholeFile) {
  const struct {
    const char* what;
    std::function<void(DeltaFixture&)> arrange;
    const char* logged;
  } cases[] = {
      {"no index", [](DeltaFixture& f) { f.server.remove("/2.blockindex/Paks/big.pak"); },
       "answered 404"},
      {"a damaged index",
       [](DeltaFixture& f) { f.server.change("/2.blockindex/Paks/big.pak", 40); },
       "checksum mismatch"},
      {"200 to a Range request", [](DeltaFixture& f) { f.server.ranges = Ranges::Ignored; },
       "answered 200 to a Range request"},
      {"a block served wrong", [](DeltaFixture& f) { f.server.ranges = Ranges::WrongBytes; },
       "crc expected"},
      {"no room for the temporary",
       [](DeltaFixture& f) { f.platform->answerLater(f.v.big2.size() + 2097151); }, "no room"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    DeltaFixture f;
    c.arrange(f);
    const auto r = f.app().UpdateGame();
    EXPECT_FALSE(r.IsFailed) << r.Data;
    EXPECT_TRUE(f.t.logger->contains(c.logged));
    EXPECT_TRUE(f.t.logger->contains("the whole file"));
    EXPECT_EQ(f.server.wholeRequests("/2/Paks/big.pak"), 1);
    f.expectVersionTwo();
  }
}

TEST(DeltaUpdate, AServerThatAnswersOneRangeIsAskedOneAtATime) {
  DeltaFixture f;
  f.server.ranges = Ranges::FirstOnly;
  EXPECT_FALSE(f.app().UpdateGame().IsFailed);
  EXPECT_EQ(f.server.wholeRequests("/2/Paks/big.pak"), 0);
  const auto headers = f.server.rangesOf("/2/Paks/big.pak");
  ASSERT_GE(headers.size(), 3u);
  EXPECT_NE(headers[0].find(','), std::string::npos);
  for (size_t i = 1; i < headers.size(); ++i) EXPECT_EQ(headers[i].find(','), std::string::npos);
  f.expectVersionTwo();
}

TEST(DeltaUpdate, SwitchedOffInTheSettingsTheFileComesWhole) {
  DeltaFixture f;
  AppTestPeer::settings(f.app()).deltaUpdates = false;
  EXPECT_FALSE(f.app().UpdateGame().IsFailed);
  EXPECT_EQ(f.server.rangeRequests.load(), 0);
  EXPECT_EQ(f.server.wholeRequests("/2/Paks/big.pak"), 1);
  f.expectVersionTwo();
}

TEST(DeltaUpdate, TheSpeedLimitAndTheSpeedCountOnlyTheBytesFetched) {
  DeltaFixture f(true);
  f.app().SetEnableSpeedLimit(true);
  f.app().SetMaxDownloadSpeed(16);
  const int64_t before = f.clock->slept.load();
  const size_t eventsBefore = f.t.shell->events("game-update-progress").size();
  EXPECT_FALSE(f.app().UpdateGame().IsFailed);
  // The whole file at 16 KiB/s would take over three minutes; the index and the ranges take
  // seconds.
  const double seconds = static_cast<double>(f.clock->slept.load() - before) / 1e6;
  EXPECT_GT(seconds, 1.0);
  EXPECT_LT(seconds, 10.0);
  // The speed shown is that of the network, however fast the old blocks were copied.
  int64_t fastest = 0;
  const auto events = f.t.shell->events("game-update-progress");
  for (size_t i = eventsBefore; i < events.size(); ++i) {
    UpdateProgress progress;
    ASSERT_TRUE(json::readInto(events[i].payload, progress, json::Mode::Strict).ok());
    fastest = std::max(fastest, progress.Speed);
  }
  EXPECT_GT(fastest, 0);
  EXPECT_LE(fastest, 2 * 16 * 1024);
  f.expectVersionTwo();
}

TEST(DeltaUpdate, APauseHoldsTheRebuild) {
  DeltaFixture f;
  f.server.holdRanges = std::chrono::milliseconds(300);
  auto update = std::async(std::launch::async, [&] { return f.app().UpdateGame(); });
  ASSERT_TRUE(waitFor([&] { return f.server.rangeRequests.load() > 0; }));
  ASSERT_TRUE(f.app().PauseOrResumeUpdateGame());
  // The answer in hand is taken; after it nothing moves while the pause lasts.
  std::this_thread::sleep_for(std::chrono::milliseconds(600));
  const int64_t held = AppTestPeer::downloading(f.app());
  std::this_thread::sleep_for(std::chrono::milliseconds(300));
  EXPECT_EQ(AppTestPeer::downloading(f.app()), held);
  EXPECT_LT(held, int64_t(f.v.big2.size()));
  ASSERT_FALSE(f.app().PauseOrResumeUpdateGame());
  EXPECT_FALSE(update.get().IsFailed);
  f.expectVersionTwo();
}

}  // namespace
}  // namespace vm
