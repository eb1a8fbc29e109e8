#pragma once
// The real launcher quitting while work is in flight: a paused download, a notice host that
// never answers. Each quit ends the process with exit code 0 and a saved preference.json. How
// the quit is asked for is the test's: through the bridge, or by the system's signal.
#include <gtest/gtest.h>

#include <atomic>
#include <functional>
#include <map>
#include <mutex>
#include <thread>

#include "launcher/net/socket.h"
#include "tests/unit/content_fixtures.h"

namespace vm::test {

using namespace std::chrono_literals;

// The quit tests wait generously: a loaded machine may take long to start the launcher.
inline bool eventually(const std::function<bool()>& done) {
  return waitFor(done, std::chrono::seconds(20));
}

// A host that accepts connections and reads requests but never answers one. It counts the
// requests it received and the connections their clients still hold open.
class SilentHost {
 public:
  SilentHost() {
    if (auto listener = net::listenLoopback(0)) {
      listener_ = listener->fd;
      port_ = listener->port;
    }
    thread_ = std::thread([this] { run(); });
  }
  ~SilentHost() {
    stop_ = true;
    thread_.join();
    for (auto& [fd, text] : clients_) {
      net::Socket s = fd;
      net::closeSocket(s);
    }
    net::closeSocket(listener_);
  }
  std::string url(const std::string& path) const {
    return "http://127.0.0.1:" + std::to_string(port_) + path;
  }
  int requests() const { return requests_; }
  int open() const { return open_; }

 private:
  void run() {
    while (!stop_) {
      std::vector<net::Watch> watched{{listener_}};
      for (const auto& [fd, text] : clients_) watched.push_back({fd});
      if (!net::waitReady(watched, 20ms)) continue;
      if (watched[0].ready) {
        net::Socket fd = net::kNoSocket;
        while (net::acceptOne(listener_, fd) == net::Accept::Taken) {
          clients_[fd] = "";
          ++open_;
        }
      }
      for (size_t i = 1; i < watched.size(); ++i) {
        if (!watched[i].ready) continue;
        net::Socket fd = watched[i].fd;
        std::string& text = clients_[fd];
        const bool before = text.find("\r\n\r\n") != std::string::npos;
        bool closed = false;
        net::readAvailable(fd, &text, 4096, closed);
        if (!before && text.find("\r\n\r\n") != std::string::npos) ++requests_;
        if (closed) {  // the client gave up on its request
          clients_.erase(fd);
          net::closeSocket(fd);
          --open_;
        }
      }
    }
  }

  net::Socket listener_ = net::kNoSocket;
  int port_ = 0;
  std::atomic<bool> stop_{false};
  std::atomic<int> requests_{0};
  std::atomic<int> open_{0};
  std::map<net::Socket, std::string> clients_;  // the host's thread only
  std::thread thread_;
};

// How a test asks the launcher to quit.
using QuitRequest = std::function<void(LauncherProcess&)>;

inline void quitThroughTheBridge(LauncherProcess& launcher) {
  EXPECT_NE(launcher.call("Shell.Quit").find(R"("result":null)"), std::string::npos);
}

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

// A download paused mid-file, paced (at 512 KiB/s) or with its body stalled, ends on the quit.
inline void expectAPausedDownloadEndsOnTheQuit(bool stalled, const QuitRequest& quit) {
  SCOPED_TRACE(stalled ? "body stalled" : "paced mid-file");
  const std::string content = makeContent(8 << 20, 5);
  HeldContent server(content, stalled ? content.size() / 2 : content.size());
  Launched run(R"({"gameUpdateCDN":[")" + server.base() + R"("]})");
  ASSERT_TRUE(run.start()) << run.launcher->stderrText();
  if (!stalled) {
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
  if (!stalled) std::this_thread::sleep_for(600ms);
  quit(*run.launcher);
  run.expectCleanEnd();
  update.join();
  // The download itself ended on the quit: its call was answered before the process ended.
  EXPECT_NE(answer.find(R"("result":{"isFailed":)"), std::string::npos)
      << answer << run.launcher->stderrText();
}

inline void expectPausedDownloadsToEndOnTheQuit(const QuitRequest& quit) {
  for (const bool stalled : {false, true}) expectAPausedDownloadEndsOnTheQuit(stalled, quit);
}

inline void expectANoticeHostThatNeverAnswersNotToHoldTheQuit(const QuitRequest& quit) {
  SilentHost host;
  Launched run(R"({"dynamicInformationURL":")" + host.url("/info.json") + R"("})");
  ASSERT_TRUE(run.start()) << run.launcher->stderrText();
  run.launcher->call("Shell.DomReady");
  ASSERT_TRUE(eventually([&] { return host.requests() == 1; }));
  quit(*run.launcher);
  run.expectCleanEnd();
}

}  // namespace vm::test
