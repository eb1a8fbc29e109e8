// The real launcher quitting while work is in flight: a paused download, a notice host that never
// answers. Each quit ends the process with exit code 0 and a saved preference.json; page loads
// replace the notice task instead of adding one.
#include <arpa/inet.h>
#include <gtest/gtest.h>
#include <netinet/in.h>
#include <poll.h>
#include <signal.h>
#include <sys/socket.h>
#include <unistd.h>

#include <atomic>
#include <functional>
#include <map>
#include <mutex>

#include "content_fixtures.h"

namespace vm::test {
namespace {

using namespace std::chrono_literals;

// The quit tests wait generously: a loaded machine may take long to start the launcher.
bool eventually(const std::function<bool()>& done) {
  return waitFor(done, std::chrono::seconds(20));
}

// A host that accepts connections and reads requests but never answers one. It counts the
// requests it received and the connections their clients still hold open.
class SilentHost {
 public:
  SilentHost() {
    listenFd_ = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    sockaddr_in addr{};
    addr.sin_family = AF_INET;
    addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    socklen_t len = sizeof addr;
    ::bind(listenFd_, reinterpret_cast<sockaddr*>(&addr), sizeof addr);
    ::listen(listenFd_, 64);
    ::getsockname(listenFd_, reinterpret_cast<sockaddr*>(&addr), &len);
    port_ = ntohs(addr.sin_port);
    thread_ = std::thread([this] { run(); });
  }
  ~SilentHost() {
    stop_ = true;
    thread_.join();
    for (auto& [fd, text] : clients_) ::close(fd);
    ::close(listenFd_);
  }
  std::string url(const std::string& path) const {
    return "http://127.0.0.1:" + std::to_string(port_) + path;
  }
  int requests() const { return requests_; }
  int open() const { return open_; }

 private:
  void run() {
    while (!stop_) {
      std::vector<pollfd> fds{{listenFd_, POLLIN, 0}};
      for (const auto& [fd, text] : clients_) fds.push_back({fd, POLLIN, 0});
      if (::poll(fds.data(), fds.size(), 20) <= 0) continue;
      if (fds[0].revents & POLLIN) {
        const int fd = ::accept4(listenFd_, nullptr, nullptr, SOCK_CLOEXEC);
        if (fd >= 0) {
          clients_[fd] = "";
          ++open_;
        }
      }
      for (size_t i = 1; i < fds.size(); ++i) {
        if (!fds[i].revents) continue;
        char buf[4096];
        const ssize_t n = ::recv(fds[i].fd, buf, sizeof buf, 0);
        if (n <= 0) {  // the client gave up on its request
          ::close(fds[i].fd);
          clients_.erase(fds[i].fd);
          --open_;
          continue;
        }
        std::string& text = clients_[fds[i].fd];
        const bool before = text.find("\r\n\r\n") != std::string::npos;
        text.append(buf, static_cast<size_t>(n));
        if (!before && text.find("\r\n\r\n") != std::string::npos) ++requests_;
      }
    }
  }

  int listenFd_ = -1;
  int port_ = 0;
  std::atomic<bool> stop_{false};
  std::atomic<int> requests_{0};
  std::atomic<int> open_{0};
  std::map<int, std::string> clients_;  // the host's thread only
  std::thread thread_;
};

// The launcher with a configuration of the test's own, its language set to tell its save apart.
struct Launched {
  TempDir dir;
  std::unique_ptr<LauncherProcess> launcher;

  explicit Launched(const std::string& debugJson) {
    writeFile(dir / "debug.json", debugJson);
    launcher = std::make_unique<LauncherProcess>(dir);
  }
  bool start() {
    if (!launcher->waitForUrl()) return false;
    return launcher->call("SetLanguage", R"(["th_TH"])").find(R"("result":"th_TH")") !=
           std::string::npos;
  }
  void quit(bool bySignal) {
    if (bySignal) {
      launcher->signal(SIGTERM);
    } else {
      EXPECT_NE(launcher->call("Shell.Quit").find(R"("result":null)"), std::string::npos);
    }
  }
  // The process ended with 0 and saved the preferences of this run.
  void expectCleanEnd() {
    EXPECT_EQ(launcher->wait(20s), 0) << launcher->stderrText();
    EXPECT_NE(readFile(dir / "preference.json").find(R"("lang":"th_TH")"), std::string::npos)
        << launcher->stderrText();
  }
};

// One game file served in pieces, counting what it sent; with `holdAt` below the size the body
// stops there and waits until the test ends.
class HeldContent {
 public:
  HeldContent(std::string content, size_t holdAt)
      : content_(std::make_shared<std::string>(std::move(content))) {
    server_.server().Get(
        "/PC/manifest.json", [this](const httplib::Request&, httplib::Response& res) {
          res.set_content(manifestJson("2.0", "v2", {{"big", *content_}}), "application/json");
        });
    server_.server().Get(
        "/PC/v2/big", [this, holdAt](const httplib::Request&, httplib::Response& res) {
          auto content = content_;
          auto sent = sent_;
          auto release = release_;
          res.set_content_provider(
              content->size(), "application/octet-stream",
              [=](size_t offset, size_t length, httplib::DataSink& sink) {
                if (offset >= holdAt) {
                  while (!*release) std::this_thread::sleep_for(10ms);
                  return false;
                }
                const size_t n = std::min({length, size_t{65536}, holdAt - offset});
                if (!sink.write(content->data() + offset, n)) return false;
                *sent += n;
                return true;
              });
        });
    server_.start();
  }
  ~HeldContent() { *release_ = true; }
  std::string base() const { return server_.url("/PC/"); }
  size_t sent() const { return *sent_; }

 private:
  std::shared_ptr<std::string> content_;
  std::shared_ptr<std::atomic<size_t>> sent_ = std::make_shared<std::atomic<size_t>>(0);
  std::shared_ptr<std::atomic<bool>> release_ = std::make_shared<std::atomic<bool>>(false);
  LoopbackServer server_;  // last: it stops before what its handlers use goes
};

TEST(Quit, APausedDownloadEndsOnTheQuit) {
  const std::string content = makeContent(8 << 20, 5);
  struct Case {
    const char* label;
    bool stalled;  // the body stops mid-file; else the launcher paces it at 512 KiB/s
    bool bySignal;
  } cases[] = {
      {"paced mid-file, Shell.Quit", false, false},
      {"paced mid-file, SIGTERM", false, true},
      {"body stalled, Shell.Quit", true, false},
      {"body stalled, SIGTERM", true, true},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.label);
    HeldContent server(content, c.stalled ? content.size() / 2 : content.size());
    Launched run(R"({"gameUpdateCDN":[")" + server.base() + R"("]})");
    ASSERT_TRUE(run.start()) << run.launcher->stderrText();
    if (!c.stalled) {
      run.launcher->call("SetEnableSpeedLimit", "[true]");
      run.launcher->call("SetMaxDownloadSpeed", "[512]");
    }
    const std::string check = run.launcher->call("CheckGameUpdate", "[false]");
    ASSERT_NE(check.find(R"("error":"")"), std::string::npos) << check;
    ASSERT_NE(check.find(R"("totalUpdateSize":8388608)"), std::string::npos) << check;

    std::string answer;
    std::thread update([&] { answer = run.launcher->call("UpdateGame"); });
    ASSERT_TRUE(eventually([&] { return server.sent() > 0; })) << run.launcher->stderrText();
    EXPECT_NE(run.launcher->call("PauseOrResumeUpdateGame").find(R"("result":true)"),
              std::string::npos);
    // Paced, the block in flight ends within a quarter second; then the download waits in its
    // pause.
    if (!c.stalled) std::this_thread::sleep_for(600ms);
    run.quit(c.bySignal);
    run.expectCleanEnd();
    update.join();
    // The download itself ended on the quit: its call was answered before the process ended.
    EXPECT_NE(answer.find(R"("result":{"isFailed":)"), std::string::npos)
        << answer << run.launcher->stderrText();
  }
}

TEST(Quit, ANoticeHostThatNeverAnswersDoesNotHoldTheQuit) {
  for (const bool bySignal : {false, true}) {
    SCOPED_TRACE(bySignal ? "SIGTERM" : "Shell.Quit");
    SilentHost host;
    Launched run(R"({"dynamicInformationURL":")" + host.url("/info.json") + R"("})");
    ASSERT_TRUE(run.start()) << run.launcher->stderrText();
    run.launcher->call("Shell.DomReady");
    ASSERT_TRUE(eventually([&] { return host.requests() == 1; }));
    run.quit(bySignal);
    run.expectCleanEnd();
  }
}

TEST(Quit, EachPageLoadReplacesTheNoticeTaskInsteadOfAddingOne) {
  SilentHost host;
  Launched run(R"({"dynamicInformationURL":")" + host.url("/info.json") + R"("})");
  ASSERT_TRUE(run.start()) << run.launcher->stderrText();
  constexpr int kLoads = 5;
  for (int i = 1; i <= kLoads; ++i) {
    run.launcher->call("Shell.DomReady");
    ASSERT_TRUE(eventually([&] { return host.requests() == i; })) << i;
  }
  // Each replaced task gave up its fetch: only the newest one still waits for the host.
  EXPECT_TRUE(waitFor([&] { return host.open() == 1; }, 10s)) << host.open();
  EXPECT_EQ(host.requests(), kLoads);
  run.quit(false);
  run.expectCleanEnd();
}

}  // namespace
}  // namespace vm::test
