#pragma once
// Shared by the loopback servers' tests: the launcher started with its browser shell, raw
// requests to its ports and crowds of connections that never finish one.
#include <gtest/gtest.h>

#include <chrono>
#include <condition_variable>
#include <future>
#include <memory>
#include <mutex>
#include <string>
#include <string_view>
#include <thread>
#include <vector>

#include "process_probe.h"
#include "raw_sockets.h"
#include "test_support.h"

namespace vm::test {

inline int portOf(const std::string& baseUrl) {
  return std::stoi(baseUrl.substr(baseUrl.rfind(':') + 1));
}

// Sends one raw request and answers the status of the reply.
inline int statusOf(int port, const std::string& request) {
  const RawConnection c(port);
  if (!c.ok()) return 0;
  return c.send(request) ? c.readStatusLine() : 0;
}

inline std::string callRequest(int port, const std::string& token,
                               const std::string& extraHeaders = {}) {
  const std::string body = R"({"id":1,"method":"GetConfig","args":[]})";
  return "POST /_bridge/call HTTP/1.1\r\nHost: 127.0.0.1:" + std::to_string(port) +
         "\r\nX-Bridge-Token: " + token + "\r\nContent-Type: application/json\r\n" + extraHeaders +
         "Content-Length: " + std::to_string(body.size()) + "\r\n\r\n" + body;
}

// Connections that start a request and never finish it: each sends `start`, then one more
// header byte now and then, so that a server which only times out silence keeps them forever.
class Crowd {
 public:
  Crowd(int port, int size, const std::string& start) {
    // One after the other, each given a moment to get through, as a patient stranger would.
    for (int i = 0; i < size; ++i) {
      RawConnection c(port, false);
      if (!c.ok()) continue;
      c.waitConnected(std::chrono::milliseconds(100));
      std::string_view rest = start;
      net::sendNow(c.fd(), rest);
      connections_.push_back(std::move(c));
    }
    thread_ = std::thread([this] {
      std::unique_lock lock(mu_);
      while (!cv_.wait_for(lock, std::chrono::milliseconds(300), [this] { return stop_; }))
        for (const RawConnection& c : connections_) {
          std::string_view more = "X";
          net::sendNow(c.fd(), more);
        }
    });
  }
  ~Crowd() {
    {
      std::lock_guard lock(mu_);
      stop_ = true;
    }
    cv_.notify_all();
    thread_.join();
  }

 private:
  std::vector<RawConnection> connections_;
  std::thread thread_;
  std::mutex mu_;
  std::condition_variable cv_;
  bool stop_ = false;
};

class LoopbackServers : public ::testing::Test {
 protected:
  void SetUp() override {
    launcher = std::make_unique<LauncherProcess>(dir);
    ASSERT_TRUE(launcher->waitForUrl()) << launcher->stderrText();
    port = portOf(launcher->baseUrl());
    host = "Host: 127.0.0.1:" + std::to_string(port) + "\r\n";
  }
  void TearDown() override {
    launcher->call("Shell.Quit");
    EXPECT_EQ(launcher->wait(), 0) << launcher->stderrText();
  }

  // A crowd of strangers on the page's port: once the launcher holds a good part of it, it has
  // no thread for each, and the page's calls still go through.
  void expectACrowdLeavesTheBridgeFree() {
    const int threadsBefore = threadsOf(launcher->pid());
    const int handlesBefore = handlesOf(launcher->pid());
    Crowd crowd(port, 400, "GET / HTTP/1.1\r\n" + host);
    EXPECT_TRUE(waitFor([&] { return handlesOf(launcher->pid()) > handlesBefore + 150; }))
        << handlesOf(launcher->pid());
    EXPECT_LT(threadsOf(launcher->pid()), threadsBefore + 64);

    auto answer = std::async(std::launch::async, [&] { return launcher->call("GetConfig"); });
    ASSERT_EQ(answer.wait_for(std::chrono::seconds(30)), std::future_status::ready)
        << "the bridge call never answered";
    EXPECT_NE(answer.get().find("appVersion"), std::string::npos);
  }

  TempDir dir;
  std::unique_ptr<LauncherProcess> launcher;
  int port = 0;
  std::string host;
};

}  // namespace vm::test
