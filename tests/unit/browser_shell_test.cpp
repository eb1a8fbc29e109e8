// The real launcher in the browser shell, driven over HTTP as a page or curl would.
#include <gtest/gtest.h>
#include <signal.h>

#include "event_stream.h"
#include "test_support.h"

namespace vm::test {
namespace {

// Each test gets its own launcher process in a fresh folder, so settings changed by one test
// cannot reach another. The tests talk to it through bridge calls and plain HTTP, and look at its
// exit code, its stderr and the files it leaves behind.
class BrowserShell : public ::testing::Test {
 protected:
  void SetUp() override {
    launcher = std::make_unique<LauncherProcess>(dir);
    // A launcher that gives no address fails the set-up fatally, so the test body is not run; its
    // stderr is shown to say why.
    ASSERT_TRUE(launcher->waitForUrl()) << launcher->stderrText();
  }
  httplib::Client client() const { return httplib::Client(launcher->baseUrl()); }

  // Declared before the launcher so that it is destroyed after it: the folder outlives the process
  // object that uses it.
  TempDir dir;
  std::unique_ptr<LauncherProcess> launcher;
};

// Reads the defaults, changes three settings, and checks that quitting writes exactly those
// changes to disk.
TEST_F(BrowserShell, AnswersBoundCallsWithTheirRecordsAndQuitsCleanly) {
  const std::string pref = launcher->call("GetPreference");
  EXPECT_NE(pref.find(R"("result":{"dataPath":)" + jsonText((dir / "data").string()) +
                      R"(,"lang":"zh_CN","enableSpeedLimit":false,"maxDownloadSpeed":1024}})"),
            std::string::npos)
      << pref;
  const std::string config = launcher->call("GetConfig");
  EXPECT_NE(
      config.find(R"("result":{"appVersion":"1.1.73","enableAppUpdate":true,"appUpdateURL":)"),
      std::string::npos)
      << config;
  EXPECT_NE(config.find(R"("isMainland":true,"sdk":"tamblin"}})"), std::string::npos) << config;
  EXPECT_NE(launcher->call("SetLanguage", R"(["en_US"])").find(R"("result":"en_US")"),
            std::string::npos);
  EXPECT_NE(launcher->call("SetMaxDownloadSpeed", "[4096]").find(R"("result":4096)"),
            std::string::npos);
  EXPECT_NE(launcher->call("SetEnableSpeedLimit", "[true]").find(R"("result":true)"),
            std::string::npos);
  EXPECT_NE(launcher->call("Nope").find(R"("error":"unknown method Nope")"), std::string::npos);
  // Two numbers where one string belongs: the call is refused, and the language saved at the end
  // is still en_US.
  EXPECT_NE(launcher->call("SetLanguage", "[1,2]").find(R"("error")"), std::string::npos);
  // The setters so far have changed only the running launcher; the file appears when it shuts
  // down.
  EXPECT_FALSE(fs::exists(dir / "preference.json"));

  // Quit is answered before the process goes, so the page gets its result and the exit code can be
  // checked afterwards.
  EXPECT_NE(launcher->call("Shell.Quit").find(R"("result":null)"), std::string::npos);
  EXPECT_EQ(launcher->wait(), 0);
  // Compared as a whole, so the order of the fields and the absence of any others matter too.
  EXPECT_EQ(readFile(dir / "preference.json"),
            R"({"dataPath":)" + jsonText((dir / "data").string()) +
                R"(,"lang":"en_US","enableSpeedLimit":true,"maxDownloadSpeed":4096})");
}

TEST_F(BrowserShell, RefusesRequestsWithoutTokenOrFromForeignOrigins) {
  auto c = client();
  const std::string body = R"({"id":1,"method":"GetConfig","args":[]})";
  // No token and a wrong token are refused alike, on the call route as on the window and event
  // routes.
  EXPECT_EQ(c.Post("/_bridge/call", body, "application/json")->status, 403);
  EXPECT_EQ(c.Post("/_bridge/call", {{"X-Bridge-Token", "0123"}}, body, "application/json")->status,
            403);
  EXPECT_EQ(c.Get("/_bridge/window?token=wrong")->status, 403);
  EXPECT_EQ(c.Get("/_bridge/events")->status, 403);
  // A foreign Host (DNS rebinding) or a foreign Origin never reaches a route.
  EXPECT_EQ(c.Get("/", {{"Host", "evil.example:80"}})->status, 421);
  // A valid token does not make up for a foreign Origin. The next request differs only in its
  // Origin, the launcher's own, and is answered 200.
  EXPECT_EQ(c.Post("/_bridge/call",
                   {{"X-Bridge-Token", launcher->token()}, {"Origin", "http://evil.example"}}, body,
                   "application/json")
                ->status,
            403);
  EXPECT_EQ(c.Post("/_bridge/call",
                   {{"X-Bridge-Token", launcher->token()}, {"Origin", launcher->baseUrl()}}, body,
                   "application/json")
                ->status,
            200);
  // Malformed and oversized calls answer an error and run nothing.
  auto notJson =
      c.Post("/_bridge/call", {{"X-Bridge-Token", launcher->token()}}, "{{", "application/json");
  // A call that cannot be parsed is still an HTTP success; the error travels in the body.
  EXPECT_EQ(notJson->status, 200);
  EXPECT_NE(notJson->body.find(R"("error")"), std::string::npos);
  // The argument alone is 2 MiB long. Any status but 200 will do, but there must be a response,
  // not just a dropped connection.
  auto huge =
      c.Post("/_bridge/call", {{"X-Bridge-Token", launcher->token()}},
             R"({"id":1,"method":"SetLanguage","args":[")" + std::string(2 << 20, 'x') + "\"]}",
             "application/json");
  ASSERT_TRUE(huge);
  EXPECT_NE(huge->status, 200);
  // The language is still the default, which shows that the oversized SetLanguage was not carried
  // out.
  EXPECT_NE(launcher->call("GetPreference").find(R"("lang":"zh_CN")"), std::string::npos);
  // The token never reaches the log.
  launcher->call("Shell.Quit");
  // Waits for the end first, so that the search covers what is logged during shutdown as well.
  EXPECT_EQ(launcher->wait(), 0);
  EXPECT_EQ(launcher->stderrText().find(launcher->token()), std::string::npos);
}

TEST_F(BrowserShell, ServesThePageWithRanges) {
  auto c = client();
  auto page = c.Get("/");
  ASSERT_TRUE(page);
  EXPECT_EQ(page->status, 200);
  EXPECT_NE(page->get_header_value("Content-Type").find("text/html"), std::string::npos);
  const std::string whole = page->body;
  // Makes sure that the ranges below lie inside the page; a shorter one would give other lengths.
  ASSERT_GT(whole.size(), 20u);
  auto part = c.Get("/index.html", {{"Range", "bytes=5-14"}});
  EXPECT_EQ(part->status, 206);
  // Both ends of a range are included: 5-14 is ten bytes.
  EXPECT_EQ(part->body, whole.substr(5, 10));
  EXPECT_EQ(part->get_header_value("Content-Range"), "bytes 5-14/" + std::to_string(whole.size()));
  // A range without a start counts from the end: the last four bytes.
  auto tail = c.Get("/index.html", {{"Range", "bytes=-4"}});
  EXPECT_EQ(tail->status, 206);
  EXPECT_EQ(tail->body, whole.substr(whole.size() - 4));
  // The first offset past the end, since the last valid one is the size less one. Nothing can be
  // served, and the answer names the size in place of a range.
  auto past = c.Get("/index.html", {{"Range", "bytes=" + std::to_string(whole.size()) + "-"}});
  EXPECT_EQ(past->status, 416);
  EXPECT_EQ(past->get_header_value("Content-Range"), "bytes */" + std::to_string(whole.size()));
  // An end beyond the file is cut back to its last byte. The answer stays a 206 although it holds
  // the whole page, because a range was asked for.
  auto over = c.Get("/index.html", {{"Range", "bytes=0-99999999"}});
  EXPECT_EQ(over->status, 206);
  EXPECT_EQ(over->body, whole);
  EXPECT_EQ(c.Get("/no/such/file.png")->status, 404);
}

TEST_F(BrowserShell, RecordsWindowOperations) {
  auto c = client();
  // Asks afresh each time, so every check sees the state after the calls before it.
  auto window = [&] { return c.Get("/_bridge/window?token=" + launcher->token())->body; };
  // The window starts hidden, at its default size; it takes a Show to make it visible.
  EXPECT_EQ(window(),
            R"({"visible":false,"minimised":false,"width":1300,"height":778,"x":0,"y":0})");
  launcher->call("Shell.Show");
  launcher->call("Shell.SetSize", "[1216,728]");
  launcher->call("Shell.SetPosition", "[0,0]");
  launcher->call("Shell.Minimise");
  EXPECT_EQ(window(), R"({"visible":true,"minimised":true,"width":1216,"height":728,"x":0,"y":0})");
  // Show also undoes the minimising, not only a Hide.
  launcher->call("Shell.Show");
  EXPECT_NE(window().find(R"("visible":true,"minimised":false)"), std::string::npos);
  launcher->call("Shell.Hide");
  EXPECT_NE(window().find(R"("visible":false)"), std::string::npos);
  // A file address must be refused, so that the page cannot have local files opened through the
  // shell.
  EXPECT_NE(launcher->call("Shell.OpenURL", R"(["file:///etc/passwd"])").find("error"),
            std::string::npos);
  EXPECT_NE(launcher->call("Shell.SetSize", R"(["wide",1])").find("error"), std::string::npos);
}

// Windows has no signals: its close requests are the console's events and the session's end.
#ifndef _WIN32
TEST_F(BrowserShell, SignalsAreACloseRequest) {
  // A value other than the default, so that finding it in the file proves that the signal led to
  // the saving shutdown and not to a plain kill.
  launcher->call("SetLanguage", R"(["th_TH"])");
  launcher->signal(SIGTERM);
  EXPECT_EQ(launcher->wait(), 0);
  EXPECT_NE(readFile(dir / "preference.json").find(R"("lang":"th_TH")"), std::string::npos);
}
#endif

TEST_F(BrowserShell, ASecondLauncherEndsWithCode5AndLeavesTheFirstAlone) {
  auto c = client();
  launcher->call("Shell.DomReady");  // starts the wake-up listener
  // Taken just before the second launcher starts and compared after it has ended: the first one's
  // window must be neither shown, moved nor resized.
  const std::string before = c.Get("/_bridge/window?token=" + launcher->token())->body;
  // Same runtime folder and wake port as the first one.
  TempDir other;
  // Has its own data folder but shares the runtime folder, which is what lets it find out that
  // another launcher is running.
  LauncherProcess second(other, {{"XDG_RUNTIME_DIR", (dir / "runtime").string()}});
  EXPECT_EQ(second.wait(), 5);
  EXPECT_NE(second.stderrText().find("execCheck failed: "), std::string::npos);
  EXPECT_EQ(c.Get("/_bridge/window?token=" + launcher->token())->body, before);
  // The second launcher ends without saving settings, even in its own folder.
  EXPECT_FALSE(fs::exists(other / "preference.json"));
}

// Something else already listens on the wake port and answers every GET with 418. The launcher
// must still start, answer its calls and quit with 0.
TEST(BrowserShellWakePort, ATakenWakePortChangesNothingElse) {
  LoopbackServer squatter;
  squatter.server().Get(".*",
                        [](const httplib::Request&, httplib::Response& res) { res.status = 418; });
  squatter.start();
  TempDir dir;
  LauncherProcess launcher(dir, {{"VELLMARCH_WAKE_PORT", std::to_string(squatter.port())}});
  ASSERT_TRUE(launcher.waitForUrl());
  // DomReady is where the wake-up listener starts, so this is the call that meets the taken port;
  // it still has to succeed.
  EXPECT_NE(launcher.call("Shell.DomReady").find("null"), std::string::npos);
  EXPECT_NE(launcher.call("GetConfig").find("appVersion"), std::string::npos);
  launcher.call("Shell.Quit");
  EXPECT_EQ(launcher.wait(), 0);
  EXPECT_EQ(launcher.stderrText().find("1426"), std::string::npos);
}

}  // namespace
}  // namespace vm::test

namespace vm::test {
namespace {

// Two separate folders tell the places apart: the log must turn up in the working folder and not
// in the launcher's own.
TEST(CrashLog, AFailureOnTheMainThreadIsLoggedInTheWorkingFolderAndEndsWith0) {
  TempDir dir, work;
  LauncherProcess launcher(dir, {{"VELLMARCH_DEBUG_PANIC", "1"}}, {}, work.str());
  // The exit code does not show the failure; only the log does.
  EXPECT_EQ(launcher.wait(), 0);
  const std::string log = readFile(work / "crash.log");
  EXPECT_NE(log.find("debug panic requested"), std::string::npos) << log;
  EXPECT_FALSE(fs::exists(dir / "crash.log"));
  EXPECT_FALSE(fs::exists(dir / "preference.json"));  // shutdown never ran
  // An ordinary file anyone may write (Windows shows only the read-only attribute).
#ifdef _WIN32
  EXPECT_EQ(fs::status(work / "crash.log").permissions() & fs::perms::all, fs::perms(0666));
#else
  EXPECT_EQ(fs::status(work / "crash.log").permissions() & fs::perms::all, fs::perms(0777));
#endif
}

// Follows a notice all the way: a local server supplies it, the launcher fetches it, and the
// page's event stream delivers it.
TEST(BrowserShellEvents, NoticesReachThePageOverTheEventStream) {
  LoopbackServer notices;
  notices.server().Get("/info.json", [](const httplib::Request&, httplib::Response& res) {
    res.set_content(
        R"({"en_US":{"news":[{"title":"T","link":"https://x.example/","time":"2023-08-04"}]}})",
        "application/json");
  });
  notices.start();
  TempDir dir;
  // Written before the launcher is started, so that it is there whenever the launcher reads it; it
  // points the notices at the local server.
  writeFile(dir / "debug.json",
            R"({"dynamicInformationURL":")" + notices.url("/info.json") + R"("})");
  LauncherProcess launcher(dir);
  ASSERT_TRUE(launcher.waitForUrl());
  // The stream is opened first, and the pause gives it time to connect, so that an event sent soon
  // after DomReady is not missed.
  EventStream events(launcher.baseUrl(), launcher.token());
  std::this_thread::sleep_for(std::chrono::milliseconds(200));
  launcher.call("Shell.DomReady");
  const std::string event = events.waitFor("app-dynamic-information");
  // The server's record has only news; the lists it leaves out reach the page as null.
  EXPECT_NE(
      event.find(
          R"("data":{"en_US":{"banner":null,"announcement":null,"activities":null,"news":[{"title":"T")"),
      std::string::npos)
      << event;
  launcher.call("Shell.Quit");
  EXPECT_EQ(launcher.wait(), 0);
  // The stream's last record tells the page that its launcher has ended.
  EXPECT_EQ(events.waitFor("shell:ended"), R"(data: {"event":"shell:ended","data":null})");
}

}  // namespace
}  // namespace vm::test
