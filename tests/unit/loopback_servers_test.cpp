// The launcher's loopback servers (the browser shell's page and bridge, the wake-up listener)
// against clients that misbehave: huge or endless bodies, crowds of connections that never
// finish a request, doubled or empty guard headers. Plain sockets, so that nothing is tidied up
// by a client library on the way.
#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <random>
#include <thread>

#include "loopback_fixtures.h"

namespace vm::test {
namespace {

using namespace std::chrono_literals;

// A free port below the system's range for ephemeral ports, which the crowds of the other
// tests (every client connection takes one) can never hold when the launcher binds it.
int portOutsideTheEphemeralRange() {
  const int low = lowestEphemeralPort();
  std::mt19937 pick(std::random_device{}());
  for (int tries = 0; tries < 100; ++tries) {
    const int port = std::uniform_int_distribution<int>(1024, std::max(1025, low - 1))(pick);
    if (auto listener = net::listenLoopback(port)) {
      net::closeSocket(listener->fd);
      return port;
    }
  }
  return freePort();
}

// A body far beyond the call limit: the answer must come while the client is still sending.
TEST_F(LoopbackServers, ABodyIsRefusedFromItsHeadersOrAtTheLimitNotAfterItArrived) {
  constexpr size_t kPiece = 64 << 10, kPieces = 1024;  // 64 MiB in all
  const std::string piece(kPiece, 'x');
  struct Case {
    const char* what;
    std::string token;
    bool chunked;
    int status;
  };
  const Case cases[] = {
      {"chunked, no token", "wrong", true, 403},
      {"chunked, with the token", launcher->token(), true, 413},
      {"declared length, no token", "wrong", false, 403},
      {"declared length, with the token", launcher->token(), false, 413},
  };
  for (const Case& cs : cases) {
    SCOPED_TRACE(cs.what);
    const RawConnection c(port);
    ASSERT_TRUE(c.ok());
    std::atomic<bool> sentAll{false};
    std::thread sender([&] {
      std::string head = "POST /_bridge/call HTTP/1.1\r\n" + host + "X-Bridge-Token: " + cs.token +
                         "\r\nContent-Type: application/json\r\n";
      head += cs.chunked ? "Transfer-Encoding: chunked\r\n\r\n"
                         : "Content-Length: " + std::to_string(kPiece * kPieces) + "\r\n\r\n";
      if (!c.send(head)) return;
      const std::string frame = cs.chunked ? "10000\r\n" + piece + "\r\n" : piece;
      for (size_t i = 0; i < kPieces; ++i)
        if (!c.send(frame)) return;
      if (cs.chunked && !c.send("0\r\n\r\n")) return;
      sentAll = true;
    });
    const int status = c.readStatusLine();
    const bool finishedFirst = sentAll.load();
    c.shutDown();
    sender.join();
    EXPECT_EQ(status, cs.status);
    EXPECT_FALSE(finishedFirst) << "the whole body was taken before the answer";
  }
  EXPECT_NE(launcher->call("GetConfig").find("appVersion"), std::string::npos);
}

TEST_F(LoopbackServers, DoubledHostsAndEmptyOriginsAreRefused) {
  const std::string token = launcher->token();
  const std::string origin = "Origin: " + launcher->baseUrl() + "\r\n";
  struct Case {
    const char* what;
    std::string request;
    int status;
  };
  const Case cases[] = {
      {"one Host", "GET / HTTP/1.1\r\n" + host + "\r\n", 200},
      {"the right Host, then another", "GET / HTTP/1.1\r\n" + host + "Host: evil.example\r\n\r\n",
       421},
      {"the right Host twice", "GET / HTTP/1.1\r\n" + host + host + "\r\n", 421},
      {"no Host", "GET / HTTP/1.1\r\n\r\n", 421},
      {"an empty Origin", "GET / HTTP/1.1\r\n" + host + "Origin:\r\n\r\n", 403},
      {"an Origin of blanks", "GET / HTTP/1.1\r\n" + host + "Origin:  \r\n\r\n", 403},
      {"the own Origin", "GET / HTTP/1.1\r\n" + host + origin + "\r\n", 200},
      {"the own Origin twice", "GET / HTTP/1.1\r\n" + host + origin + origin + "\r\n", 403},
      {"a call with the token", callRequest(port, token), 200},
      {"a call with an empty Origin", callRequest(port, token, "Origin:\r\n"), 403},
      {"a call with a second Host", callRequest(port, token, "Host: evil.example\r\n"), 421},
  };
  for (const Case& c : cases) EXPECT_EQ(statusOf(port, c.request), c.status) << c.what;
}

// Strangers that hold connections without ever finishing a request.
TEST_F(LoopbackServers, ACrowdOfUnfinishedRequestsCostsNoThreadApiece) {
  expectACrowdLeavesTheBridgeFree();
}

// A request that never ends, however steadily it trickles in, is cut after a few seconds.
TEST_F(LoopbackServers, ARequestThatNeverEndsIsCut) {
  const RawConnection c(port);
  ASSERT_TRUE(c.ok());
  ASSERT_TRUE(c.send("GET / HTTP/1.1\r\n" + host));
  bool cut = false;
  for (int i = 0; i < 100 && !cut; ++i)  // half a minute at most
    cut = c.waitReadable(300ms) || !c.send("X");
  ASSERT_TRUE(cut) << "the launcher kept a request that never ends";
  EXPECT_EQ(c.readStatusLine(), 408);
}

// A burst of connections that comes while the launcher takes none (here: held) waits in the
// listen backlog instead of being turned away.
TEST_F(LoopbackServers, ABurstOfConnectionsWaitsInTheBacklog) {
  holdProcess(launcher->pid(), true);
  std::vector<RawConnection> burst;
  for (int i = 0; i < 200; ++i)
    if (RawConnection c(port, false); c.ok()) burst.push_back(std::move(c));
  // The handshake is the kernel's: it completes at once for every connection the backlog holds.
  const auto end = std::chrono::steady_clock::now() + 5s;
  const int connected =
      static_cast<int>(std::count_if(burst.begin(), burst.end(), [&](const auto& c) {
        const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(
            end - std::chrono::steady_clock::now());
        return c.waitConnected(std::max(left, 0ms));
      }));
  holdProcess(launcher->pid(), false);
  EXPECT_EQ(connected, 200);
  burst.clear();
  EXPECT_NE(launcher->call("GetConfig").find("appVersion"), std::string::npos);
}

// Event streams take no worker that calls need, and a new stream beyond the few served at
// once replaces the oldest instead of being refused; threads stay bounded either way.
TEST_F(LoopbackServers, NewEventStreamsReplaceTheOldestAndLeaveCallsTheirWorkers) {
  const int threadsBefore = threadsOf(launcher->pid());
  const std::string stream =
      "GET /_bridge/events?token=" + launcher->token() + " HTTP/1.1\r\n" + host + "\r\n";
  std::vector<RawConnection> streams;
  for (int i = 0; i < 60; ++i) {
    RawConnection c(port);
    ASSERT_TRUE(c.ok());
    ASSERT_TRUE(c.send(stream));
    EXPECT_TRUE(c.readAnswer().starts_with("HTTP/1.1 200 ")) << "stream " << i;
    streams.push_back(std::move(c));
  }
  EXPECT_EQ(statusOf(port, callRequest(port, launcher->token())), 200);
  EXPECT_LT(threadsOf(launcher->pid()), threadsBefore + 16);
  // The oldest has ended; the newest is still open.
  char buffer[256];
  long n;
  while ((n = streams.front().receive(buffer, sizeof buffer)) > 0) {
  }
  EXPECT_EQ(n, 0) << "the oldest stream stayed open";
  EXPECT_FALSE(streams.back().waitReadable(500ms)) << "the newest stream ended";
}

// The wake-up listener answers every request, whatever its method or path, and a crowd on
// its port costs no thread per connection.
TEST_F(LoopbackServers, TheWakeListenerAnswersAnyRequestAndACrowdCostsItNothing) {
  const int wakePort = portOutsideTheEphemeralRange();
  launcher->call("Shell.Quit");
  ASSERT_EQ(launcher->wait(), 0);
  launcher = std::make_unique<LauncherProcess>(
      dir, std::map<std::string, std::string>{{"VELLMARCH_WAKE_PORT", std::to_string(wakePort)}});
  ASSERT_TRUE(launcher->waitForUrl()) << launcher->stderrText();
  launcher->call("Shell.DomReady");
  ASSERT_TRUE(waitFor([&] { return statusOf(wakePort, "GET / HTTP/1.1\r\n\r\n") == 200; }));

  const int threadsBefore = threadsOf(launcher->pid());
  const int handlesBefore = handlesOf(launcher->pid());
  Crowd crowd(wakePort, 200, "GET / HTTP/1.1\r\n");
  ASSERT_TRUE(waitFor([&] { return handlesOf(launcher->pid()) > handlesBefore + 8; }));
  EXPECT_LT(threadsOf(launcher->pid()), threadsBefore + 8);

  const std::string requests[] = {
      "GET / HTTP/1.1\r\nHost: 127.0.0.1\r\n\r\n",
      "POST /any/where?x=1 HTTP/1.1\r\nContent-Length: 5\r\n\r\nhello",
      "DELETE /x HTTP/1.1\r\n\r\n",
      "PROPFIND /a/b HTTP/1.1\r\n\r\n",
      "HEAD / HTTP/1.0\r\n\r\n",
  };
  for (const std::string& r : requests) EXPECT_EQ(statusOf(wakePort, r), 200) << r;
  // The window stays as it was: the launcher did not hide it for a game.
  httplib::Client c(launcher->baseUrl());
  EXPECT_NE(c.Get("/_bridge/window?token=" + launcher->token())->body.find(R"("visible":false)"),
            std::string::npos);
}

}  // namespace
}  // namespace vm::test
