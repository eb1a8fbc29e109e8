// The self-update against a loopback update server: the published version, broken downloads,
// progress. What needs a signed update (its check, the swap) is in tests/unit/posix/, where the
// tests sign on the spot.
#include <gtest/gtest.h>

#include <thread>

#include "launcher/net/http_client.h"
#include "signed_file.h"
#include "tests/unit/update_rig.h"

namespace vm::test {
namespace {

TEST(SelfUpdate, SwitchedOffAnswersUpToDateWithoutARequest) {
  UpdateRig rig("running launcher\n", false);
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

TEST(SelfUpdate, BrokenDownloads) {
  const std::string good = newLauncherContent();  // never checked: every download breaks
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

// The check reads the running launcher's own signature first, without a trust decision.
TEST(SelfUpdate, AnUnsignedRunningLauncherTakesNoUpdate) {
  UpdateRig rig(unsignedLauncherFile());
  rig.serve(testPublisherSignedFile());
  expectAnswer(rig.t.app->TryAppUpdate(), false, false, "Tip_Error8");
  EXPECT_TRUE(rig.logged("TryAppUpdate selfupdate running launcher: no signature"))
      << rig.logText();
  rig.expectExecutableUnchanged("unsigned");
  rig.expectNoDownloadLeft("unsigned");
}

TEST(SelfUpdate, PublisherRootsAreCompiledInAndDebugJsonCannotChangeThem) {
  TempDir dir;
  writeFile(dir / "debug.json", R"({"publisherRoots":["/tmp/evil.pem"],"PublisherRoots":"x"})");
  auto t = makeTestApp(dir);
  ASSERT_TRUE(t.app);
  const auto& roots = AppTestPeer::settings(*t.app).publisherRoots;
  ASSERT_EQ(roots.size(), 1u);
  EXPECT_EQ(roots[0], readFile(fs::path(LAUNCHER_SOURCE_DIR) / "tests/fixtures/signing/root.pem"));
}

}  // namespace
}  // namespace vm::test
