// The launcher's own HTTP server and HTTP client against each other on loopback: the socket
// layer under both (listening, accepting, waiting, sending with back-pressure, waking the
// reading thread) and the client library, as each platform's build has them.
#include <gtest/gtest.h>

#include <atomic>
#include <string>

#include "launcher/net/http_client.h"
#include "launcher/net/http_server.h"

namespace vm::shell {
namespace {

using namespace std::chrono_literals;

class LoopbackRoundTrip : public ::testing::Test {
 protected:
  void SetUp() override {
    auto port = server_.start(0);
    ASSERT_TRUE(port) << port.error().message;
    base_ = "http://127.0.0.1:" + std::to_string(*port);
  }
  void TearDown() override { server_.stop(std::chrono::steady_clock::now() + 5s); }

  std::atomic<int> answered_{0};
  HttpServer server_{[](const HttpRequest&) {
                       return Admission{0, Lane::Open, 1 << 20};
                     },
                     [this](const HttpRequest& request, HttpResponse& response) {
                       ++answered_;
                       if (request.path == "/big") {
                         // Far more than a socket buffer: the server must wait for the reader.
                         response.setContent(std::string(8 << 20, 'x'), "text/plain");
                       } else {
                         response.setContent("echo " + request.body, "text/plain");
                       }
                     }};
  std::string base_;
};

TEST_F(LoopbackRoundTrip, RequestsOnOneKeptConnectionAreAnsweredInTurn) {
  http::Client client;
  for (int i = 0; i < 3; ++i) {
    http::Request request{"POST", base_ + "/echo", {}, "n" + std::to_string(i)};
    auto answer = client.fetch(request);
    ASSERT_TRUE(answer) << answer.error().message;
    EXPECT_EQ(answer->status, 200);
    EXPECT_EQ(answer->body, "echo n" + std::to_string(i));
  }
  EXPECT_EQ(answered_.load(), 3);
}

TEST_F(LoopbackRoundTrip, ABodyLargerThanTheSocketBuffersArrivesWhole) {
  http::Client client;
  auto answer = client.fetch({"GET", base_ + "/big"});
  ASSERT_TRUE(answer) << answer.error().message;
  EXPECT_EQ(answer->status, 200);
  EXPECT_EQ(answer->body.size(), size_t{8 << 20});
  EXPECT_EQ(answer->body.find_first_not_of('x'), std::string::npos);
}

TEST_F(LoopbackRoundTrip, StopEndsTheServerWhileAClientHoldsAnIdleConnection) {
  http::Client client;
  ASSERT_TRUE(client.fetch({"GET", base_ + "/echo"}));  // the connection stays open, idle
  EXPECT_TRUE(server_.stop(std::chrono::steady_clock::now() + 5s));
  EXPECT_FALSE(client.fetch({"GET", base_ + "/echo"}));  // nobody listens any more
}

}  // namespace
}  // namespace vm::shell
