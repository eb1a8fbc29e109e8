// The launcher's loopback servers (the browser shell's page and bridge, the wake-up listener)
// against clients that misbehave: huge or endless bodies, crowds of connections that never
// finish a request, doubled or empty guard headers. Plain sockets, so that nothing is tidied up
// by a client library on the way.
#include <arpa/inet.h>
#include <gtest/gtest.h>
#include <netinet/in.h>
#include <poll.h>
#include <signal.h>
#include <sys/resource.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <condition_variable>
#include <future>
#include <mutex>
#include <random>
#include <sstream>
#include <thread>

#include "test_support.h"

namespace vm::test {
namespace {

using namespace std::chrono_literals;

int portOf(const std::string& baseUrl) {
  return std::stoi(baseUrl.substr(baseUrl.rfind(':') + 1));
}

// Sends one raw request and answers the status of the reply.
int statusOf(int port, const std::string& request) {
  const int fd = connectLoopback(port);
  if (fd < 0) return 0;
  const int status = sendAllBytes(fd, request) ? readStatusLine(fd) : 0;
  ::close(fd);
  return status;
}

std::string callRequest(int port, const std::string& token, const std::string& extraHeaders = {}) {
  const std::string body = R"({"id":1,"method":"GetConfig","args":[]})";
  return "POST /_bridge/call HTTP/1.1\r\nHost: 127.0.0.1:" + std::to_string(port) +
         "\r\nX-Bridge-Token: " + token + "\r\nContent-Type: application/json\r\n" + extraHeaders +
         "Content-Length: " + std::to_string(body.size()) + "\r\n\r\n" + body;
}

// Counts from /proc: the process's threads and open descriptors.
int threadsOf(int pid) {
  const std::string status = readFile("/proc/" + std::to_string(pid) + "/status");
  const size_t at = status.find("Threads:");
  return at == std::string::npos ? -1 : std::stoi(status.substr(at + 8));
}
int descriptorsOf(int pid) {
  std::error_code ec;
  int n = 0;
  for (auto it = fs::directory_iterator("/proc/" + std::to_string(pid) + "/fd", ec);
       !ec && it != fs::directory_iterator(); it.increment(ec))
    ++n;
  return n;
}

// A free port below the system's range for ephemeral ports, which the crowds of the other
// tests (every client connection takes one) can never hold when the launcher binds it.
int portOutsideTheEphemeralRange() {
  std::istringstream range(readFile("/proc/sys/net/ipv4/ip_local_port_range"));
  int low = 32768;
  range >> low;
  std::mt19937 pick(std::random_device{}());
  for (int tries = 0; tries < 100; ++tries) {
    const int port = std::uniform_int_distribution<int>(1024, std::max(1025, low - 1))(pick);
    const int fd = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    sockaddr_in addr{};
    addr.sin_family = AF_INET;
    addr.sin_port = htons(static_cast<uint16_t>(port));
    addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    const bool free = ::bind(fd, reinterpret_cast<sockaddr*>(&addr), sizeof addr) == 0;
    ::close(fd);
    if (free) return port;
  }
  return freePort();
}

// Connections that start a request and never finish it: each sends `start`, then one more
// header byte now and then, so that a server which only times out silence keeps them forever.
class Crowd {
 public:
  Crowd(int port, int size, const std::string& start) {
    // One after the other, each given a moment to get through, as a patient stranger would.
    for (int i = 0; i < size; ++i) {
      const int fd = connectLoopback(port, false);
      if (fd < 0) continue;
      pollfd connected{fd, POLLOUT, 0};
      ::poll(&connected, 1, 100);
      ::send(fd, start.data(), start.size(), MSG_NOSIGNAL);
      fds_.push_back(fd);
    }
    thread_ = std::thread([this] {
      std::unique_lock lock(mu_);
      while (!cv_.wait_for(lock, 300ms, [this] { return stop_; }))
        for (int fd : fds_) ::send(fd, "X", 1, MSG_NOSIGNAL);
    });
  }
  ~Crowd() {
    {
      std::lock_guard lock(mu_);
      stop_ = true;
    }
    cv_.notify_all();
    thread_.join();
    for (int fd : fds_) ::close(fd);
  }

 private:
  std::vector<int> fds_;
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

  TempDir dir;
  std::unique_ptr<LauncherProcess> launcher;
  int port = 0;
  std::string host;
};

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
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    const int fd = connectLoopback(port);
    ASSERT_GE(fd, 0);
    std::atomic<bool> sentAll{false};
    std::thread sender([&] {
      std::string head = "POST /_bridge/call HTTP/1.1\r\n" + host + "X-Bridge-Token: " + c.token +
                         "\r\nContent-Type: application/json\r\n";
      head += c.chunked ? "Transfer-Encoding: chunked\r\n\r\n"
                        : "Content-Length: " + std::to_string(kPiece * kPieces) + "\r\n\r\n";
      if (!sendAllBytes(fd, head)) return;
      const std::string frame = c.chunked ? "10000\r\n" + piece + "\r\n" : piece;
      for (size_t i = 0; i < kPieces; ++i)
        if (!sendAllBytes(fd, frame)) return;
      if (c.chunked && !sendAllBytes(fd, "0\r\n\r\n")) return;
      sentAll = true;
    });
    const int status = readStatusLine(fd);
    const bool finishedFirst = sentAll.load();
    ::shutdown(fd, SHUT_RDWR);
    sender.join();
    ::close(fd);
    EXPECT_EQ(status, c.status);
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

// Strangers that hold connections without ever finishing a request, more of them than the
// launcher has descriptors: the page's calls still go through, and the crowd costs no thread
// per connection.
TEST_F(LoopbackServers, ACrowdOfUnfinishedRequestsNeitherBlocksTheBridgeNorCostsThreads) {
  const int threadsBefore = threadsOf(launcher->pid());
  const int descriptorsBefore = descriptorsOf(launcher->pid());
  const rlimit lowered{256, 256};
  ASSERT_EQ(::prlimit(launcher->pid(), RLIMIT_NOFILE, &lowered, nullptr), 0);

  Crowd crowd(port, 400, "GET / HTTP/1.1\r\n" + host);
  // Once the launcher holds a good part of the crowd, it must not have a thread for each.
  EXPECT_TRUE(waitFor([&] { return descriptorsOf(launcher->pid()) > descriptorsBefore + 150; }))
      << descriptorsOf(launcher->pid());
  EXPECT_LT(threadsOf(launcher->pid()), threadsBefore + 64);

  auto answer = std::async(std::launch::async, [&] { return launcher->call("GetConfig"); });
  ASSERT_EQ(answer.wait_for(30s), std::future_status::ready) << "the bridge call never answered";
  EXPECT_NE(answer.get().find("appVersion"), std::string::npos);
}

// A request that never ends, however steadily it trickles in, is cut after a few seconds.
TEST_F(LoopbackServers, ARequestThatNeverEndsIsCut) {
  const int fd = connectLoopback(port);
  ASSERT_GE(fd, 0);
  ASSERT_TRUE(sendAllBytes(fd, "GET / HTTP/1.1\r\n" + host));
  bool cut = false;
  for (int i = 0; i < 100 && !cut; ++i) {  // half a minute at most
    pollfd answered{fd, POLLIN, 0};
    cut = ::poll(&answered, 1, 300) > 0 || !sendAllBytes(fd, "X");
  }
  ASSERT_TRUE(cut) << "the launcher kept a request that never ends";
  EXPECT_EQ(readStatusLine(fd), 408);
  ::close(fd);
}

// A burst of connections that comes while the launcher takes none (here: stopped) waits in
// the listen backlog instead of being turned away.
TEST_F(LoopbackServers, ABurstOfConnectionsWaitsInTheBacklog) {
  launcher->signal(SIGSTOP);
  std::vector<pollfd> burst;
  for (int i = 0; i < 200; ++i)
    if (const int fd = connectLoopback(port, false); fd >= 0) burst.push_back({fd, POLLOUT, 0});
  // The handshake is the kernel's: it completes at once for every connection the backlog holds.
  int connected = 0;
  waitFor(
      [&] {
        ::poll(burst.data(), burst.size(), 50);
        connected = static_cast<int>(std::count_if(
            burst.begin(), burst.end(), [](const pollfd& p) { return p.revents & POLLOUT; }));
        return connected == static_cast<int>(burst.size());
      },
      5s);
  launcher->signal(SIGCONT);
  EXPECT_EQ(connected, 200);
  for (const pollfd& p : burst) ::close(p.fd);
  EXPECT_NE(launcher->call("GetConfig").find("appVersion"), std::string::npos);
}

// Long bridge requests (event streams) beyond what the launcher serves at once are refused at
// once instead of each getting a thread; once they end, the bridge answers again.
TEST_F(LoopbackServers, LongRequestsBeyondTheLimitAreRefusedRatherThanEachGivenAThread) {
  const int threadsBefore = threadsOf(launcher->pid());
  const std::string stream =
      "GET /_bridge/events?token=" + launcher->token() + " HTTP/1.1\r\n" + host + "\r\n";
  std::vector<int> streams;
  int refused = 0;
  for (int i = 0; i < 150; ++i) {
    const int fd = connectLoopback(port);
    ASSERT_GE(fd, 0);
    ASSERT_TRUE(sendAllBytes(fd, stream));
    const int status = readStatusLine(fd);
    if (status == 503) ++refused;
    EXPECT_TRUE(status == 200 || status == 503) << status;
    streams.push_back(fd);
  }
  EXPECT_GT(refused, 0);
  EXPECT_LT(threadsOf(launcher->pid()), threadsBefore + 100);
  for (int fd : streams) ::close(fd);
  EXPECT_TRUE(waitFor(
      [&] { return launcher->call("GetConfig").find("appVersion") != std::string::npos; }, 30s));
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
  const int descriptorsBefore = descriptorsOf(launcher->pid());
  Crowd crowd(wakePort, 200, "GET / HTTP/1.1\r\n");
  ASSERT_TRUE(waitFor([&] { return descriptorsOf(launcher->pid()) > descriptorsBefore + 8; }));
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
