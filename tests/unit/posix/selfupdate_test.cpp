// The self-update of a signed launcher: updates signed on the spot (the signature trailer of
// this system), their check, the swap, the real launcher replacing its own file.
#include <gtest/gtest.h>

#include <csignal>
#include <cstdlib>
#include <optional>
#include <set>
#include <thread>

#include "launcher/net/http_client.h"
#include "tests/unit/test_signing.h"
#include "tests/unit/update_rig.h"

namespace vm::test {
namespace {

std::string signedBytes(std::string_view content,
                        const signature::SignerFiles& signer = testPublisher()) {
  TempDir d;
  writeSigned(d / "f", content, signer);
  return readFile(d / "f");
}

// The rig with a running launcher signed by `running` (by the test publisher unless told), or
// unsigned.
struct SignedRig : UpdateRig {
  explicit SignedRig(std::optional<signature::SignerFiles> running = testPublisher(),
                     bool enable = true)
      : UpdateRig(running ? signedBytes("running launcher\n", *running) : "unsigned launcher\n",
                  enable) {}
};

TEST(SelfUpdate, AppliesAnyOtherVersionOnceAndThenAnswersTheRestartState) {
  SignedRig rig;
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
// Only an applied update answers the restart state from then on: a failed attempt leaves the
// next call to try again from the start.
TEST(SelfUpdate, AFailedUpdateIsTriedAgainInFull) {
  SignedRig rig;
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
  SignedRig rig;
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

TEST(SelfUpdate, RunningLauncherMustBeSignedByTheSamePublisher) {
  const std::string fresh = signedBytes(newLauncherContent());
  const struct {
    const char* name;
    std::optional<signature::SignerFiles> running;
    const char* reason;
  } cases[] = {
      {"other publisher", makeCertUnderTestRoot({"Someone Else"}), "is not \"CN=Someone Else"},
  };
  for (const auto& c : cases) {
    SignedRig rig(c.running);
    rig.serve(fresh);
    expectAnswer(rig.t.app->TryAppUpdate(), false, false, "Tip_Error8", c.name);
    EXPECT_TRUE(rig.logged(c.reason)) << c.name << "\n" << rig.logText();
    rig.expectExecutableUnchanged(c.name);
    rig.expectNoDownloadLeft(c.name);
  }
}

TEST(SelfUpdate, FailedReplacementKeepsTheExecutable) {
  SignedRig rig;
  rig.serve(signedBytes(newLauncherContent()));
  rig.platform->failSwap = true;
  expectAnswer(rig.t.app->TryAppUpdate(), false, false, "Tip_Error8");
  EXPECT_TRUE(rig.logged("TryAppUpdate selfupdate replace " + rig.exe.string())) << rig.logText();
  rig.expectExecutableUnchanged("swap failed");
  rig.expectNoDownloadLeft("swap failed");
  for (const auto& e : fs::directory_iterator(rig.dir.path()))
    EXPECT_FALSE(e.path().filename().string().starts_with(".vellmarch-launcher.")) << e.path();
}

// Two pages may ask at the same moment: each download has a file of its own. The first one is
// held back by its last byte until the second was downloaded, checked and applied; then the
// first is checked and applied from its own, intact file.
TEST(SelfUpdate, OverlappingUpdatesEachDownloadIntoAFileOfTheirOwn) {
  SignedRig rig;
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
// The temporary folder is shared with other users: what they put at the name an earlier
// launcher used (a link to a file of the player's) is never written, nor removed.
TEST(SelfUpdate, TemporaryFileThatIsNotOursIsNeverWritten) {
  SignedRig rig;
  const std::string fresh = signedBytes(newLauncherContent());
  rig.serve(fresh);
  writeFile(rig.dir / "victim", "keep me");
  fs::create_symlink(rig.dir / "victim", rig.tmp / kTmpName);
  expectAnswer(rig.t.app->TryAppUpdate(), true, false, "");
  EXPECT_EQ(readFile(rig.dir / "victim"), "keep me");
  EXPECT_EQ(readFile(rig.exe), fresh);
  rig.expectNoDownloadLeft("planted link", {kTmpName});
  EXPECT_TRUE(fs::is_symlink(rig.tmp / kTmpName));

  SignedRig noTmp;
  noTmp.serve(fresh);
  fs::remove_all(noTmp.tmp);  // no temporary folder at all
  expectAnswer(noTmp.t.app->TryAppUpdate(), false, false, "Tip_Error8");
  EXPECT_TRUE(noTmp.logged("downloadApp " + noTmp.exeUrl() + " create tmp"));
  EXPECT_TRUE(noTmp.logged("TryAppUpdate download failed " + noTmp.exeUrl()));
  noTmp.expectExecutableUnchanged("no temporary folder");
}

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
