// The page's asset server (both shells serve the page through it) against strangers on its
// port, over real loopback sockets.
#include <gtest/gtest.h>

#include <thread>
#include <vector>

#include "launcher/shell/asset_server.h"
#include "raw_sockets.h"

namespace vm::shell {
namespace {

using namespace std::chrono_literals;
using test::RawConnection;

// Strangers without the token pipeline requests for the page's script and never read the
// answers: every one of the page's own loads is answered all the same, and a stranger that
// takes nothing soon loses its connection.
TEST(AssetServer, StrangersThatNeverReadTheirAnswersLeaveThePageLoadable) {
  const std::string page = "<!doctype html><script src=/js/index.js></script>";
  const std::string script(256 << 10, 'j');
  const PageFile files[] = {{"/index.html", page}, {"/js/index.js", script}};
  AssetServer server([&files](std::string_view path) -> const PageFile* {
    for (const PageFile& f : files)
      if (f.path == path) return &f;
    return nullptr;
  });
  auto port = server.start(0);
  ASSERT_TRUE(port);
  const std::string host = "Host: 127.0.0.1:" + std::to_string(*port) + "\r\n";

  constexpr int kPipelined = 128;
  std::string pipelined;
  for (int i = 0; i < kPipelined; ++i) pipelined += "GET /js/index.js HTTP/1.1\r\n" + host + "\r\n";
  std::vector<RawConnection> strangers;
  for (int i = 0; i < 20; ++i) {
    RawConnection c(*port);
    ASSERT_TRUE(c.send(pipelined));
    ASSERT_TRUE(c.waitReadable(10s));  // the server has taken its requests
    strangers.push_back(std::move(c));
  }

  // The page's loads, on kept-alive connections as a browser makes them (a new one whenever
  // the server closed one).
  int answered = 0;
  auto loads = std::make_unique<RawConnection>(*port);
  for (int i = 0; i < 160; ++i) {
    const bool js = i % 2 == 1;
    const std::string request =
        std::string("GET ") + (js ? "/js/index.js" : "/") + " HTTP/1.1\r\n" + host + "\r\n";
    const std::string answer = loads->send(request) ? loads->readAnswer() : "";
    if (answer.starts_with("HTTP/1.1 200 ") && answer.ends_with(js ? script : page))
      ++answered;
    else
      loads = std::make_unique<RawConnection>(*port);
  }
  EXPECT_EQ(answered, 160);

  // Long past the time a peer may take nothing: what the stranger reads now ends well before
  // the answers it asked for.
  std::this_thread::sleep_for(5s);
  size_t taken = 0;
  std::vector<char> buffer(64 << 10);
  for (long n; (n = strangers.front().receive(buffer.data(), buffer.size())) > 0;)
    taken += static_cast<size_t>(n);
  EXPECT_LT(taken, kPipelined * script.size());
}

}  // namespace
}  // namespace vm::shell
