#include <gtest/gtest.h>

#include <atomic>
#include <filesystem>
#include <functional>
#include <set>
#include <thread>

#include "launcher/app/app.h"
#include "launcher/app/selfupdate.h"
#include "launcher/base/file.h"
#include "launcher/base/http.h"
#include "launcher/utils/self_replace.h"
#include "test_app.h"
#include "test_signing.h"

namespace vm::test {
namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;

// Unix milliseconds the tests' clock starts at; the temporary file is named after its seconds.
constexpr int64_t kStart = 1766300000123;
const std::string kTmpName = "launcher_1766300000.tmp";

class ManualClock : public Clock {
 public:
  std::atomic<int64_t> now{kStart};
  std::atomic<int64_t> step{0};  // added after every reading
  int64_t nowMillis() override { return now.fetch_add(step.load()); }
};

class UpdatePlatform : public TestPlatform {
 public:
  UpdatePlatform(std::string exe, std::string tmp)
      : TestPlatform(exe), exe_(std::move(exe)), tmp_(std::move(tmp)) {}
  std::string tempFolder() override { return tmp_; }
  Result<void> replaceExecutable(const file::File& content) override {
    if (!failSwap) return TestPlatform::replaceExecutable(content);
    auto ops = selfreplace::systemFileOps();
    ops.rename = [](const char*, const char*) {
      errno = EROFS;
      return -1;
    };
    return selfreplace::apply(content, exe_, ops);
  }
  std::atomic<bool> failSwap{false};

 private:
  std::string exe_, tmp_;
};

using Handler = std::function<void(const httplib::Request&, httplib::Response&)>;

std::string signedBytes(std::string_view content,
                        const signature::SignerFiles& signer = testPublisher()) {
  TempDir d;
  writeSigned(d / "f", content, signer);
  return readFile(d / "f");
}

std::string newLauncherContent() {
  std::string s = "new launcher build\r\n";
  for (int i = 0; s.size() < 150000; ++i) s += std::to_string(i * 7919) + "\n";
  return s;
}

// A launcher in a temporary folder, its update folder on a loopback server.
struct UpdateRig {
  TempDir dir;
  fs::path exe = dir / "vellmarch-launcher";
  fs::path tmp = dir / "tmp";
  std::string exeBytes;
  std::string latestBody = "1.2.0\n";
  int latestStatus = 200;
  Handler exeHandler;
  std::atomic<int> latestRequests{0}, exeRequests{0};
  std::string lastUserAgent, lastAcceptEncoding, lastExePath;
  LoopbackServer server;
  std::shared_ptr<UpdatePlatform> platform;
  std::shared_ptr<ManualClock> clock = std::make_shared<ManualClock>();
  TestApp t;

  explicit UpdateRig(std::optional<signature::SignerFiles> running = testPublisher(),
                     bool enable = true) {
    exeBytes = running ? signedBytes("running launcher\n", *running) : "unsigned launcher\n";
    writeFile(exe, exeBytes);
    fs::permissions(exe, fs::perms(0755));
    fs::create_directories(tmp);
    server.server().Get("/updates/latest", [this](const httplib::Request& q, httplib::Response& r) {
      ++latestRequests;
      lastUserAgent = q.get_header_value("User-Agent");
      r.status = latestStatus;
      r.set_content(latestBody, "text/plain");
    });
    server.server().Get(R"(/updates/(.*))",
                        [this](const httplib::Request& q, httplib::Response& r) {
                          ++exeRequests;
                          lastExePath = q.path;
                          lastAcceptEncoding = q.get_header_value("Accept-Encoding");
                          if (exeHandler) exeHandler(q, r);
                        });
    server.start();
    platform = std::make_shared<UpdatePlatform>(exe.string(), tmp.string());
    AppServices services;
    services.platform = platform;
    services.clock = clock;
    t = makeTestApp(dir,
                    testConfig(R"({"appUpdateURL":")" + server.url("/updates/") +
                               R"(","enableAppUpdate":)" + (enable ? "true" : "false") + "}"),
                    services);
    AppTestPeer::setAppUpdateBlockLimit(*t.app, 300ms);
  }

  void serve(std::string bytes) {
    exeHandler = [bytes](const httplib::Request&, httplib::Response& r) {
      r.set_content(bytes, "application/octet-stream");
    };
  }
  std::string exeUrl(const std::string& version = "1.2.0") const {
    return server.url("/updates/" + version + ".exe");
  }
  bool logged(const std::string& line) const { return t.logger->contains(line); }
  std::string logText() const {
    std::string all;
    for (const auto& l : t.logger->lines()) all += l + "\n";
    return all;
  }
  // Every attempt removes its download, however it ended; what the test put there stays.
  void expectNoDownloadLeft(const std::string& label,
                            const std::set<std::string>& planted = {}) const {
    for (const auto& e : fs::directory_iterator(tmp))
      EXPECT_TRUE(planted.contains(e.path().filename().string())) << label << ": " << e.path();
  }
  // downloadApp into a new file at `path`.
  bool downloadTo(const fs::path& path, const std::string& version = "1.2.0") {
    auto into = file::openWrite(path.string(), file::Create::Exclusive);
    return into && t.app->downloadApp(exeUrl(version), *into);
  }
  void expectExecutableUnchanged(const std::string& label) const {
    EXPECT_EQ(readFile(exe), exeBytes) << label;
    EXPECT_EQ(fs::status(exe).permissions(), fs::perms(0755)) << label;
  }
};

void expectAnswer(const AppUpdateResult& r, bool success, bool uptodate, const std::string& error,
                  const std::string& label = {}) {
  EXPECT_EQ(r.Success, success) << label;
  EXPECT_EQ(r.UptoDate, uptodate) << label;
  EXPECT_EQ(r.Error, error) << label;
}

TEST(SelfUpdate, SwitchedOffAnswersUpToDateWithoutARequest) {
  UpdateRig rig(testPublisher(), false);
  expectAnswer(rig.t.app->TryAppUpdate(), true, true, "");
  EXPECT_EQ(rig.latestRequests.load(), 0);
}

TEST(SelfUpdate, PublishedVersionTexts) {
  UpdateRig rig;
  const struct {
    std::string body;
    int status;
    bool obtained;
    const char* logLine;  // besides "TryAppUpdate getAppLatestVersion failed"
  } cases[] = {
      {"1.1.73\n", 200, true, nullptr},
      {"\xE3\x80\x80 1.1.73\t\xC2\xA0\r\n", 200, true, nullptr},  // Unicode white space trimmed
      {"", 200, false, nullptr},
      {" \t\r\n ", 200, false, nullptr},
      {"<html><body>Not here</body></html>", 200, false, "invalid version text"},
      {"1.2.0/../../etc/passwd", 200, false, "invalid version text"},
      {"1.2.0?x=1", 200, false, "invalid version text"},
      {std::string(65, '1'), 200, false, "invalid version text"},
      {std::string(1 << 20, '1'), 200, false, "getAppLatestVersion failed version text too long"},
      {"1.1.73", 404, false, "getAppLatestVersion failed with code 404"},
      {"1.1.73", 500, false, "getAppLatestVersion failed with code 500"},
  };
  for (const auto& c : cases) {
    const std::string label = c.body.substr(0, 40) + " / " + std::to_string(c.status);
    rig.t.logger = std::make_shared<MemoryLogger>();
    AppTestPeer::services(*rig.t.app).logger = rig.t.logger;
    rig.latestBody = c.body;
    rig.latestStatus = c.status;
    const auto r = rig.t.app->TryAppUpdate();
    if (c.obtained) {
      expectAnswer(r, true, true, "", label);  // equals appVersion "1.1.73"
    } else {
      expectAnswer(r, false, false, "Tip_Error1", label);
      EXPECT_TRUE(rig.logged("TryAppUpdate getAppLatestVersion failed")) << label;
    }
    if (c.logLine) {
      EXPECT_TRUE(rig.logged(c.logLine)) << label << "\n" << rig.logText();
    }
  }
  EXPECT_EQ(rig.exeRequests.load(), 0);
  EXPECT_EQ(rig.lastUserAgent, vm::http::kUserAgent);
}

TEST(SelfUpdate, UnreachableUpdateFolderIsVersionNotObtained) {
  UpdateRig rig;
  {
    LoopbackServer gone;  // a port that was just closed
    gone.start();
    AppTestPeer::config(*rig.t.app).AppUpdateURL = gone.url("/u/");
  }
  expectAnswer(rig.t.app->TryAppUpdate(), false, false, "Tip_Error1");
  EXPECT_TRUE(rig.logged("getAppLatestVersion failed "));
  EXPECT_TRUE(rig.logged("TryAppUpdate getAppLatestVersion failed"));
}

TEST(SelfUpdate, AppliesAnyOtherVersionOnceAndThenAnswersTheRestartState) {
  UpdateRig rig;
  const std::string fresh = signedBytes(newLauncherContent());
  rig.serve(fresh);
  rig.latestBody = "1.0.9\n";  // lower than 1.1.73: there is no ordering, it applies
  expectAnswer(rig.t.app->TryAppUpdate(), true, false, "");
  EXPECT_EQ(rig.lastExePath, "/updates/1.0.9.exe");
  EXPECT_EQ(rig.lastAcceptEncoding, "identity");
  EXPECT_EQ(readFile(rig.exe), fresh);
  EXPECT_EQ(fs::status(rig.exe).permissions(), fs::perms(0755));
  rig.expectNoDownloadLeft("applied");
  EXPECT_TRUE(
      rig.logged("downloadApp " + rig.exeUrl("1.0.9") + " " + std::to_string(fresh.size())));

  // Every page load asks again; the process, still reporting its old version, answers that a
  // restart is due without fetching the same executable again.
  EXPECT_EQ(rig.t.app->GetConfig().AppVersion, "1.1.73");
  for (int call = 2; call <= 3; ++call) {
    expectAnswer(rig.t.app->TryAppUpdate(), true, false, "", "call " + std::to_string(call));
  }
  EXPECT_EQ(rig.latestRequests.load(), 1);
  EXPECT_EQ(rig.exeRequests.load(), 1);
  EXPECT_EQ(readFile(rig.exe), fresh);
  rig.expectNoDownloadLeft("asked again");

  // The next start removes the old file set aside by the swap, and asks the server again.
  int aside = 0;
  for (const auto& e : fs::directory_iterator(rig.dir.path()))
    aside += e.path().filename().string().starts_with(".vellmarch-launcher.old-");
  EXPECT_EQ(aside, 1);
  auto next = makeTestApp(rig.dir,
                          testConfig(R"({"appUpdateURL":")" + rig.server.url("/updates/") +
                                     R"(","enableAppUpdate":true})"),
                          AppServices{.platform = rig.platform});
  ASSERT_TRUE(next.app);
  for (const auto& e : fs::directory_iterator(rig.dir.path()))
    EXPECT_FALSE(e.path().filename().string().starts_with(".vellmarch-launcher.old-"));
  EXPECT_EQ(readFile(rig.exe), fresh);
  expectAnswer(next.app->TryAppUpdate(), true, false, "", "after the restart");
  EXPECT_EQ(rig.exeRequests.load(), 2);
}

// Only an applied update answers the restart state from then on: a failed attempt leaves the
// next call to try again from the start.
TEST(SelfUpdate, AFailedUpdateIsTriedAgainInFull) {
  UpdateRig rig;
  const std::string fresh = signedBytes(newLauncherContent());
  rig.serve(newLauncherContent());  // unsigned: refused
  expectAnswer(rig.t.app->TryAppUpdate(), false, false, "Tip_Error8", "refused");
  rig.latestStatus = 500;
  expectAnswer(rig.t.app->TryAppUpdate(), false, false, "Tip_Error1", "no version");
  rig.latestStatus = 200;
  rig.serve(fresh);
  expectAnswer(rig.t.app->TryAppUpdate(), true, false, "", "applied");
  EXPECT_EQ(rig.latestRequests.load(), 3);
  EXPECT_EQ(rig.exeRequests.load(), 2);
  EXPECT_EQ(readFile(rig.exe), fresh);
}

TEST(SelfUpdate, RefusesFilesThatAreNotSignedByTheSamePublisher) {
  UpdateRig rig;
  const std::string content = newLauncherContent();
  const std::string good = signedBytes(content);
  std::string tampered = good;
  tampered[1000] ^= 0x20;
  std::string lf = good;
  lf.replace(0, 20, "new launcher build\n\n");  // "\r\n" -> "\n\n": same length, other bytes
  const struct {
    const char* name;
    std::string bytes;
    const char* reason;
  } cases[] = {
      {"unsigned", content, "downloaded file: no signature"},
      {"empty", "", "downloaded file: no signature"},
      {"another publisher under the same root",
       signedBytes(content, makeCertUnderTestRoot({"Vellmarch Launcher Test Signing"})),
       "is not \"CN=Vellmarch Launcher Test Signing"},
      {"self-signed", signedBytes(content, makeCert({"Vellmarch Launcher Test Signing"})),
       "downloaded file: signature refused"},
      {"without code signing", signedBytes(content, makeCertUnderTestRoot({"x", false, "", ""})),
       "not for code signing"},
      {"tampered by one byte", tampered, "downloaded file: signature refused"},
      {"trailer cut", good.substr(0, good.size() - 3), "downloaded file: no signature"},
      {"line ends changed", lf, "downloaded file: signature refused"},
  };
  for (const auto& c : cases) {
    rig.serve(c.bytes);
    expectAnswer(rig.t.app->TryAppUpdate(), false, false, "Tip_Error8", c.name);
    EXPECT_TRUE(rig.logged(std::string("TryAppUpdate selfupdate "))) << c.name;
    EXPECT_TRUE(rig.logged(c.reason)) << c.name << "\n" << rig.logText();
    rig.expectExecutableUnchanged(c.name);
    rig.expectNoDownloadLeft(c.name);
  }
}

TEST(SelfUpdate, RunningLauncherMustBeSignedItself) {
  const std::string fresh = signedBytes(newLauncherContent());
  const struct {
    const char* name;
    std::optional<signature::SignerFiles> running;
    const char* reason;
  } cases[] = {
      {"unsigned", std::nullopt, "TryAppUpdate selfupdate running launcher: no signature"},
      {"other publisher", makeCertUnderTestRoot({"Someone Else"}), "is not \"CN=Someone Else"},
  };
  for (const auto& c : cases) {
    UpdateRig rig(c.running);
    rig.serve(fresh);
    expectAnswer(rig.t.app->TryAppUpdate(), false, false, "Tip_Error8", c.name);
    EXPECT_TRUE(rig.logged(c.reason)) << c.name << "\n" << rig.logText();
    rig.expectExecutableUnchanged(c.name);
    rig.expectNoDownloadLeft(c.name);
  }
}

TEST(SelfUpdate, FailedReplacementKeepsTheExecutable) {
  UpdateRig rig;
  rig.serve(signedBytes(newLauncherContent()));
  rig.platform->failSwap = true;
  expectAnswer(rig.t.app->TryAppUpdate(), false, false, "Tip_Error8");
  EXPECT_TRUE(rig.logged("TryAppUpdate selfupdate replace " + rig.exe.string())) << rig.logText();
  rig.expectExecutableUnchanged("swap failed");
  rig.expectNoDownloadLeft("swap failed");
  for (const auto& e : fs::directory_iterator(rig.dir.path()))
    EXPECT_FALSE(e.path().filename().string().starts_with(".vellmarch-launcher.")) << e.path();
}

TEST(SelfUpdate, BrokenDownloads) {
  const std::string good = signedBytes(newLauncherContent());
  const int64_t size = static_cast<int64_t>(good.size());
  const struct {
    const char* name;
    Handler handler;
    std::string logLine;  // "" for a read error whose text the HTTP client chooses
  } cases[] = {
      {"not found", [](const httplib::Request&, httplib::Response& r) { r.status = 404; },
       "http code 404"},
      {"stalls in the middle of a block",
       [good](const httplib::Request&, httplib::Response& r) {
         r.set_content_provider(good.size(), "application/octet-stream",
                                [good](size_t offset, size_t, httplib::DataSink& sink) {
                                  if (offset >= 100000) {
                                    std::this_thread::sleep_for(1s);
                                    return false;
                                  }
                                  sink.write(good.data() + offset, 100000);
                                  return true;
                                });
       },
       "downloadApp read timeout"},
      {"breaks off before the announced length",
       [good](const httplib::Request&, httplib::Response& r) {
         r.set_content_provider(good.size(), "application/octet-stream",
                                [good](size_t offset, size_t, httplib::DataSink& sink) {
                                  if (offset >= 70000) return false;
                                  sink.write(good.data(), 70000);
                                  return true;
                                });
       },
       ""},
      {"chunked without a length",
       [good](const httplib::Request&, httplib::Response& r) {
         r.set_chunked_content_provider("application/octet-stream",
                                        [good](size_t, httplib::DataSink& sink) {
                                          sink.write(good.data(), good.size());
                                          sink.done();
                                          return true;
                                        });
       },
       "downloadApp broken"},
      {"longer than announced",
       [good](const httplib::Request&, httplib::Response& r) {
         r.set_header("Content-Length", std::to_string(good.size() - 100));
         r.set_chunked_content_provider("application/octet-stream",
                                        [good](size_t, httplib::DataSink& sink) {
                                          sink.write(good.data(), good.size());
                                          sink.done();
                                          return true;
                                        });
       },
       "downloadApp broken"},
  };
  for (const auto& c : cases) {
    UpdateRig rig;
    rig.exeHandler = c.handler;
    expectAnswer(rig.t.app->TryAppUpdate(), false, false, "Tip_Error8", c.name);
    EXPECT_TRUE(rig.logged("TryAppUpdate download failed " + rig.exeUrl())) << c.name;
    if (!c.logLine.empty()) {
      EXPECT_TRUE(rig.logged(c.logLine)) << c.name << "\n" << rig.logText();
    } else {  // either "broken" or the client's error, never success
      EXPECT_TRUE(rig.logged("downloadApp ")) << c.name;
    }
    rig.expectExecutableUnchanged(c.name);
    rig.expectNoDownloadLeft(c.name);
    // Nothing beyond the announced length is ever written.
    EXPECT_FALSE(rig.downloadTo(rig.dir / "direct")) << c.name;
    EXPECT_LE(static_cast<int64_t>(fs::file_size(rig.dir / "direct")), size) << c.name;
    fs::remove(rig.dir / "direct");
  }
}

// Two pages may ask at the same moment: each download has a file of its own. The first one is
// held back by its last byte until the second was downloaded, checked and applied; then the
// first is checked and applied from its own, intact file.
TEST(SelfUpdate, OverlappingUpdatesEachDownloadIntoAFileOfTheirOwn) {
  UpdateRig rig;
  AppTestPeer::setAppUpdateBlockLimit(*rig.t.app, 60s);
  const std::string first = signedBytes(newLauncherContent());
  const std::string second = signedBytes("a smaller launcher build\n");
  std::atomic<bool> firstHeld{false}, secondDone{false};
  std::atomic<int> served{0};
  rig.exeHandler = [&](const httplib::Request&, httplib::Response& r) {
    if (++served == 2) return r.set_content(second, "application/octet-stream");
    r.set_content_provider(first.size(), "application/octet-stream",
                           [&](size_t offset, size_t, httplib::DataSink& sink) {
                             if (offset + 1 < first.size())
                               return sink.write(first.data() + offset, first.size() - 1 - offset);
                             firstHeld = true;
                             waitFor([&] { return secondDone.load(); }, 60s);
                             return sink.write(first.data() + offset, 1);
                           });
  };
  std::set<std::string> names;  // every download file seen while the first one was held
  AppUpdateResult firstAnswer;
  std::thread firstCall([&] { firstAnswer = rig.t.app->TryAppUpdate(); });
  // The first download holds all its bytes but the last before the second call begins.
  const bool held = waitFor(
      [&] {
        if (!firstHeld) return false;
        for (const auto& e : fs::directory_iterator(rig.tmp))
          if (fs::is_regular_file(e.status()) && fs::file_size(e.path()) + 1 == first.size())
            return true;
        return false;
      },
      60s);
  for (const auto& e : fs::directory_iterator(rig.tmp)) names.insert(e.path().filename());
  AppUpdateResult secondAnswer;
  if (held) secondAnswer = rig.t.app->TryAppUpdate();
  for (const auto& e : fs::directory_iterator(rig.tmp)) names.insert(e.path().filename());
  secondDone = true;
  firstCall.join();
  ASSERT_TRUE(held);
  expectAnswer(secondAnswer, true, false, "", "second");
  expectAnswer(firstAnswer, true, false, "", "first");
  EXPECT_TRUE(readFile(rig.exe) == first) << "the first call applied last";
  rig.expectNoDownloadLeft("both applied");
  EXPECT_EQ(names.size(), 1u);  // the second's file was gone before the first ended
  for (const auto& name : names) {
    EXPECT_TRUE(name.starts_with("launcher_1766300000")) << name;
    EXPECT_TRUE(name.ends_with(".tmp")) << name;
  }
}

// The temporary folder is shared with other users: what they put at the name an earlier
// launcher used (a link to a file of the player's) is never written, nor removed.
TEST(SelfUpdate, TemporaryFileThatIsNotOursIsNeverWritten) {
  UpdateRig rig;
  const std::string fresh = signedBytes(newLauncherContent());
  rig.serve(fresh);
  writeFile(rig.dir / "victim", "keep me");
  fs::create_symlink(rig.dir / "victim", rig.tmp / kTmpName);
  expectAnswer(rig.t.app->TryAppUpdate(), true, false, "");
  EXPECT_EQ(readFile(rig.dir / "victim"), "keep me");
  EXPECT_EQ(readFile(rig.exe), fresh);
  rig.expectNoDownloadLeft("planted link", {kTmpName});
  EXPECT_TRUE(fs::is_symlink(rig.tmp / kTmpName));

  UpdateRig noTmp;
  noTmp.serve(fresh);
  fs::remove_all(noTmp.tmp);  // no temporary folder at all
  expectAnswer(noTmp.t.app->TryAppUpdate(), false, false, "Tip_Error8");
  EXPECT_TRUE(noTmp.logged("downloadApp " + noTmp.exeUrl() + " create tmp"));
  EXPECT_TRUE(noTmp.logged("TryAppUpdate download failed " + noTmp.exeUrl()));
  noTmp.expectExecutableUnchanged("no temporary folder");
}

TEST(SelfUpdate, ProgressEventsFollowFullBlocksOnly) {
  UpdateRig rig;
  // Three full blocks and a short one; every clock reading is 400 ms after the previous.
  const std::string body(3 * 65536 + 10, 'b');
  rig.serve(body);
  rig.clock->step = 400;
  ASSERT_TRUE(rig.downloadTo(rig.tmp / "d.tmp"));
  const auto events = rig.t.shell->events("app-update-progress");
  ASSERT_EQ(events.size(), 3u);
  EXPECT_EQ(events[0].payload, R"({"total":196618,"downloaded":65536,"speed":0})");
  EXPECT_EQ(events[1].payload, R"({"total":196618,"downloaded":131072,"speed":0})");
  // 1200 ms after the start: 196608 bytes * 1000 / 1200 ms.
  EXPECT_EQ(events[2].payload, R"({"total":196618,"downloaded":196608,"speed":163840})");
  EXPECT_EQ(readFile(rig.tmp / "d.tmp"), body);

  // A length that is a multiple of the block size ends with an event showing the whole file.
  rig.serve(std::string(2 * 65536, 'c'));
  ASSERT_TRUE(rig.downloadTo(rig.tmp / "e.tmp"));
  const auto more = rig.t.shell->events("app-update-progress");
  ASSERT_EQ(more.size(), 5u);
  EXPECT_EQ(more.back().payload, R"({"total":131072,"downloaded":131072,"speed":0})");
}

TEST(SelfUpdate, VersionAndLengthRules) {
  for (const std::string& ok :
       std::vector<std::string>{"1.1.73", "v2_beta-3", "A", "..", std::string(64, '9')})
    EXPECT_TRUE(isPublishableVersion(ok)) << ok;
  for (const char* bad : {"", "1.2/3", "1 2", "1.2\\x", "%2e", "1.2\n", "\xC3\xA9"})
    EXPECT_FALSE(isPublishableVersion(bad)) << bad;
  EXPECT_EQ(contentLengthOf(std::string("123")), 123);
  EXPECT_EQ(contentLengthOf(std::nullopt), 0);
  EXPECT_EQ(contentLengthOf(std::string("12x")), 0);
  EXPECT_EQ(contentLengthOf(std::string("")), 0);
  EXPECT_EQ(contentLengthOf(std::string("99999999999999999999")), 0);
}

}  // namespace
}  // namespace vm::test

namespace vm::test {
namespace {

// The real launcher replaces its own file while it runs; asked again in the same run (the
// browser shell's next page load), it answers the restart state without a second download.
TEST(SelfUpdateProcess, RunningLauncherReplacesItsOwnFileOnce) {
  TempDir dir;
  const fs::path exe = installLauncher(dir);
  ASSERT_TRUE(signature::signPath(exe.string(), testPublisher()));
  const std::string fresh = signedBytes(newLauncherContent());
  LoopbackServer server;
  server.server().Get("/updates/latest", [](const httplib::Request&, httplib::Response& r) {
    r.set_content("9.9.9\n", "text/plain");
  });
  std::atomic<int> downloads{0};
  server.server().Get("/updates/9.9.9.exe", [&](const httplib::Request&, httplib::Response& r) {
    ++downloads;
    r.set_content(fresh, "application/octet-stream");
  });
  server.start();
  writeFile(dir / "debug.json", R"({"appUpdateURL":")" + server.url("/updates/") + "\"}");
  fs::create_directories(dir / "tmp");

  LauncherProcess launcher(dir, {{"TMPDIR", (dir / "tmp").string()}});
  ASSERT_TRUE(launcher.waitForUrl());
  for (int round = 1; round <= 2; ++round) {
    const std::string answer = launcher.call("TryAppUpdate");
    EXPECT_NE(answer.find(R"({"success":true,"uptodate":false,"error":""})"), std::string::npos)
        << "round " << round << ": " << answer << "\n"
        << launcher.stderrText();
    EXPECT_EQ(readFile(exe), fresh);
  }
  EXPECT_EQ(downloads.load(), 1);
  launcher.signal(SIGTERM);
  launcher.wait();
}

}  // namespace
}  // namespace vm::test

namespace vm::test {
namespace {

TEST(SelfUpdate, PublisherRootsAreCompiledInAndDebugJsonCannotChangeThem) {
  TempDir dir;
  writeFile(dir / "debug.json", R"({"publisherRoots":["/tmp/evil.pem"],"PublisherRoots":"x"})");
  auto t = makeTestApp(dir);
  ASSERT_TRUE(t.app);
  const auto& roots = AppTestPeer::settings(*t.app).publisherRoots;
  ASSERT_EQ(roots.size(), 1u);
  EXPECT_EQ(roots[0], signingFixture("root.pem"));
}

}  // namespace
}  // namespace vm::test

namespace vm::test {
namespace {

TEST(DemoUpdates, SignsTheDemoLauncherAndPublishesItsVersion) {
  TempDir dir;
  fs::copy_file(LAUNCHER_EXE, dir / "vellmarch-launcher");
  ::setenv("SIGN_TOOL", (std::string(LAUNCHER_BINARY_DIR) + "/tools/sign/sign").c_str(), 1);
  Platform platform;
  auto rc = platform.runAndWait({std::string(LAUNCHER_SOURCE_DIR) + "/tools/demo-updates",
                                 (dir / "origin").string(), (dir / "vellmarch-launcher").string()});
  ASSERT_TRUE(rc);
  ASSERT_EQ(*rc, 0);
  const fs::path updates = dir / "origin/ob202307/launcher/tamblin/updates";
  EXPECT_EQ(readFile(updates / "latest"), "1.1.73\n");
  EXPECT_EQ(readFile(updates / "1.1.73.exe"), readFile(dir / "vellmarch-launcher"));
  auto publisher = signature::verifyPath((dir / "vellmarch-launcher").string(), testRoots());
  EXPECT_TRUE(publisher) << publisher.error().message;
}

}  // namespace
}  // namespace vm::test
