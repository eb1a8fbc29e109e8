// The loopback servers' HTTP layer on its own: heads and bodies as they are read, and the
// server's lanes, kept-alive connections and streams over real sockets.
#include <gtest/gtest.h>

#include <atomic>
#include <condition_variable>
#include <mutex>

#include "launcher/net/http_message.h"
#include "launcher/net/http_server.h"
#include "raw_sockets.h"
#include "test_support.h"

namespace vm::shell {
namespace {

using namespace std::chrono_literals;
using test::RawConnection;

TEST(HttpHead, KeepsWhatWasSentAndRefusesWhatCannotBeTrusted) {
  // A %20 in the path becomes a space and a %2B in the query a plus, while a plain plus in the
  // path stays one. A parameter named without a value gives an empty string; one that was not sent
  // gives null.
  const ParsedHead ok = parseHead(
      "GET /a%20b/c+d?token=x%2By&flag&empty= HTTP/1.1\r\nHost: h:1\r\nOrigin:\r\n"
      "X-Two:  one \r\nx-two: two\r\n\r\n");
  ASSERT_EQ(ok.refusal, 0);
  EXPECT_EQ(ok.request.method, "GET");
  EXPECT_EQ(ok.request.path, "/a b/c+d");
  EXPECT_EQ(*ok.request.param("token"), "x+y");
  EXPECT_EQ(*ok.request.param("flag"), "");
  EXPECT_EQ(ok.request.param("none"), nullptr);
  ASSERT_NE(ok.request.header("origin"), nullptr);  // an empty value is still a header
  EXPECT_EQ(*ok.request.header("origin"), "");
  // Names match whatever their case, so X-Two and x-two count as two of one header. header() gives
  // the first of them, without the spaces around its value.
  EXPECT_EQ(ok.request.headerCount("X-TWO"), 2u);
  EXPECT_EQ(*ok.request.header("X-Two"), "one");
  EXPECT_FALSE(ok.request.wantsClose());

  struct Case {
    const char* head;
    int refusal;
  };
  // A refusal of 0 lets the head through; another value is the HTTP status to answer with. Two
  // Content-Length fields are refused even when they agree, and so is a length beside chunks,
  // since the end of the body decides where the next request starts.
  const Case cases[] = {
      {"GET / HTTP/1.0\r\n\r\n", 0},
      {"GET / HTTP/1.1\nHost: lf-only\n\n", 0},
      {"POST / HTTP/1.1\r\nContent-Length: 12\r\n\r\n", 0},
      {"POST / HTTP/1.1\r\nTransfer-Encoding: Chunked\r\n\r\n", 0},
      {"GET / HTTP/2.0\r\n\r\n", 505},
      {"GET / FTP/1.1\r\n\r\n", 400},
      {"GET http://elsewhere/ HTTP/1.1\r\n\r\n", 400},
      {"GET  / HTTP/1.1\r\n\r\n", 400},
      {"G@T / HTTP/1.1\r\n\r\n", 400},
      {"GET / HTTP/1.1\r\nHost: a\r\n folded\r\n\r\n", 400},
      {"GET / HTTP/1.1\r\nBad Name: x\r\n\r\n", 400},
      {"GET / HTTP/1.1\r\nNo-Colon\r\n\r\n", 400},
      {"GET / HTTP/1.1\r\nX: a\x01z\r\n\r\n", 400},
      {"POST / HTTP/1.1\r\nContent-Length: 12a\r\n\r\n", 400},
      {"POST / HTTP/1.1\r\nContent-Length: 1\r\nContent-Length: 1\r\n\r\n", 400},
      {"POST / HTTP/1.1\r\nContent-Length: 1\r\nTransfer-Encoding: chunked\r\n\r\n", 400},
      {"POST / HTTP/1.1\r\nTransfer-Encoding: gzip, chunked\r\n\r\n", 501},
      {"POST / HTTP/1.0\r\nTransfer-Encoding: chunked\r\n\r\n", 400},
  };
  for (const Case& c : cases) EXPECT_EQ(parseHead(c.head).refusal, c.refusal) << c.head;

  // Without a Connection header HTTP/1.0 closes and, as checked above, HTTP/1.1 stays open; the
  // header turns either default around.
  EXPECT_TRUE(parseHead("GET / HTTP/1.0\r\n\r\n").request.wantsClose());
  EXPECT_FALSE(parseHead("GET / HTTP/1.0\r\nConnection: Keep-Alive\r\n\r\n").request.wantsClose());
  EXPECT_TRUE(parseHead("GET / HTTP/1.1\r\nConnection: te, close\r\n\r\n").request.wantsClose());

  // The result counts the blank line: 16 bytes of request line, 9 of Host and 2 for the empty line
  // make 27, where the body starts. With bare line feeds it is 15 + 8 + 1 = 24. The third head has
  // no blank line yet.
  EXPECT_EQ(headEnd("GET / HTTP/1.1\r\nHost: a\r\n\r\nbody"), 27u);
  EXPECT_EQ(headEnd("GET / HTTP/1.1\nHost: a\n\nbody"), 24u);
  EXPECT_EQ(headEnd("GET / HTTP/1.1\r\nHost: a\r\n"), std::string::npos);
}

// Feeds `bytes` one at a time, as a slow client would send them.
BodyReader::State feed(BodyReader& reader, std::string_view bytes, std::string& body,
                       std::string& rest) {
  auto state = BodyReader::State::More;
  for (char c : bytes) {
    rest += c;
    // take() removes from rest what it uses. Once it reports an end, later bytes only pile up in
    // rest, which is how the start of a next request can be checked.
    if (state == BodyReader::State::More) state = reader.take(rest, body);
  }
  return state;
}

// However the bytes arrive, whole or one at a time, the body reads the same.
TEST(HttpBody, IsTakenAsItArrivesAndRefusedOnceItPassesTheLimit) {
  using State = BodyReader::State;
  struct Case {
    const char* what;
    std::string head;
    std::string bytes;
    State state;
    std::string body;
    std::string rest;  // what follows the body: the next request
  };
  const std::string chunked = "POST / HTTP/1.1\r\nTransfer-Encoding: chunked\r\n\r\n";
  const std::string length = "POST / HTTP/1.1\r\nContent-Length: 5\r\n\r\n";
  const Case cases[] = {
      {"chunks", chunked, "3\r\nabc\r\n2;ext=1\r\nde\r\n0\r\n\r\nGET", State::Done, "abcde", "GET"},
      {"chunks with a trailer", chunked, "1\nx\n0\nTrailer: t\n\nnext", State::Done, "x", "next"},
      {"a chunk past the limit, refused on its size", chunked, "9\r\n", State::TooLarge, "", ""},
      {"chunks that add up past the limit", chunked, "4\r\nabcd\r\n4\r\n", State::TooLarge, "abcd",
       ""},
      {"a size that is no number", chunked, "zz\r\n", State::Bad, "", ""},
      {"data without its line end", chunked, "1\r\nxy", State::Bad, "x", ""},
      {"an endless size line", chunked, std::string(2000, '0'), State::Bad, "", ""},
      {"a size line past its limit, ended", chunked,
       "1;" + std::string(1100, 'e') + "\r\nx\r\n0\r\n\r\n", State::Bad, "", ""},
      {"a size line at its limit", chunked, "1;" + std::string(1020, 'e') + "\r\nx\r\n0\r\n\r\n",
       State::Done, "x", ""},
      {"a length", length, "hello!", State::Done, "hello", "!"},
      {"half a length", length, "hel", State::More, "hel", ""},
      {"a length past the limit", "POST / HTTP/1.1\r\nContent-Length: 9\r\n\r\n", "",
       State::TooLarge, "", ""},
  };
  for (const Case& c : cases)
    for (const bool whole : {true, false}) {
      SCOPED_TRACE(std::string(c.what) + (whole ? ", in one piece" : ", a byte at a time"));
      const ParsedHead head = parseHead(c.head);
      ASSERT_EQ(head.refusal, 0);
      BodyReader reader(head.request, 6);
      std::string body, rest = whole ? c.bytes : "";
      const State state =
          whole || c.bytes.empty() ? reader.take(rest, body) : feed(reader, c.bytes, body, rest);
      EXPECT_EQ(state, c.state);
      EXPECT_EQ(body, c.body);
      if (state == State::Done) {
        EXPECT_EQ(rest, c.rest);
      }
    }
}

// A server whose "/slow" requests wait until released and whose "/stream" streams until then,
// on a trusted lane of two workers; everything else answers at once on an open lane of one.
class LanesServer : public ::testing::Test {
 protected:
  void SetUp() override {
    ServerLimits limits;
    limits.trustedWorkers = 2;
    limits.openWorkers = 1;
    server = std::make_unique<HttpServer>(
        [](const HttpRequest& req) {
          // This callback decides from the head, before the body is read. A first value of 403
          // refuses with that status, 0 admits to the lane named; the 16 caps the body, so a
          // Content-Length of 99 is turned away.
          if (req.path == "/refused") return Admission{403};
          const bool long_ = req.path.starts_with("/slow") || req.path == "/stream";
          return long_ ? Admission{0, Lane::Trusted, 16} : Admission{0, Lane::Open, 16};
        },
        [this](const HttpRequest& req, HttpResponse& res) {
          if (req.path == "/stream") return stream(res);
          if (req.path.starts_with("/slow")) {
            std::unique_lock lock(mu);
            ++waiting;
            cv.notify_all();
            cv.wait(lock, [this] { return released; });
          }
          res.setContent(req.path + ":" + req.body, "text/plain");
        },
        limits);
    auto bound = server->start(0);
    ASSERT_TRUE(bound);
    port = *bound;
  }
  // Workers still waiting on released must be let go before the server is destroyed, or its end
  // would wait for them.
  void TearDown() override { release(); }

  void stream(HttpResponse& res) {
    res.stream = [this](StreamSink& sink) {
      // The stream goes on for as long as this gives true. Each call waits up to 20 ms, which
      // paces the stream, and then writes 4096 bytes.
      std::unique_lock lock(mu);
      cv.wait_for(lock, 20ms, [this] { return released; });
      if (released) return false;
      // The write can block on a peer that reads nothing, so mu is let go first; release() and the
      // handlers need it meanwhile.
      lock.unlock();
      return sink.write(std::string(4096, 's')) && !sink.peerGone();
    };
    res.streamEnded = [this] {
      std::lock_guard lock(mu);
      ++streamsEnded;
      cv.notify_all();
    };
  }
  void release() {
    std::lock_guard lock(mu);
    released = true;
    cv.notify_all();
  }
  std::string get(const std::string& path) {
    const RawConnection c(port);
    c.send("GET " + path + " HTTP/1.1\r\nConnection: close\r\n\r\n");
    return c.readAnswer();
  }

  // Guards waiting, streamsEnded and released, which the workers and the test thread share; cv
  // signals a change in any of them.
  std::mutex mu;
  std::condition_variable cv;
  int waiting = 0;
  int streamsEnded = 0;
  bool released = false;
  int port = 0;
  std::unique_ptr<HttpServer> server;  // last: its workers end before what they use goes
};

TEST_F(LanesServer, AFullLaneAnswers503AtOnceWhileTheOtherLaneServes) {
  std::string first, second;
  std::thread a([&] { first = get("/slow/1"); }), b([&] { second = get("/slow/2"); });
  {
    std::unique_lock lock(mu);
    // Both trusted workers have to be taken before the third request goes out. Sent earlier, it
    // could get a free worker and wait for a release() that this thread has yet to call.
    ASSERT_TRUE(cv.wait_for(lock, 10s, [this] { return waiting == 2; }));
  }
  EXPECT_TRUE(get("/slow/3").starts_with("HTTP/1.1 503 ")) << "a third long request";
  EXPECT_NE(get("/fast").find("\r\n\r\n/fast:"), std::string::npos);
  EXPECT_TRUE(get("/refused").starts_with("HTTP/1.1 403 "));
  release();
  a.join();
  b.join();
  EXPECT_NE(first.find("/slow/1:"), std::string::npos);
  EXPECT_NE(second.find("/slow/2:"), std::string::npos);
}

TEST_F(LanesServer, AKeptConnectionAnswersPipelinedRequestsInOrder) {
  release();
  const RawConnection c(port);
  // Two requests in one write, the second with a body, and a third that closes.
  ASSERT_TRUE(
      c.send("GET /one HTTP/1.1\r\n\r\n"
             "POST /two HTTP/1.1\r\nContent-Length: 3\r\n\r\nabc"
             "GET /three HTTP/1.1\r\nConnection: close\r\n\r\n"));
  const std::string one = c.readAnswer(), two = c.readAnswer(), three = c.readAnswer();
  EXPECT_NE(one.find("\r\n\r\n/one:"), std::string::npos) << one;
  EXPECT_EQ(one.find("Connection: close"), std::string::npos);
  EXPECT_NE(two.find("\r\n\r\n/two:abc"), std::string::npos) << two;
  EXPECT_NE(three.find("Connection: close"), std::string::npos) << three;
  char byte;
  EXPECT_EQ(c.receive(&byte, 1), 0);  // closed after the third
}

TEST_F(LanesServer, LeaveToSendABodyComesOnlyOnceTheHeadIsAdmitted) {
  release();
  {
    const RawConnection c(port);
    ASSERT_TRUE(c.send("POST /x HTTP/1.1\r\nExpect: 100-continue\r\nContent-Length: 2\r\n\r\n"));
    EXPECT_EQ(c.readAnswer(), "HTTP/1.1 100 Continue\r\n\r\n");
    ASSERT_TRUE(c.send("hi"));
    EXPECT_NE(c.readAnswer().find("/x:hi"), std::string::npos);
  }
  // Refused from its head, or too large by its length: the final answer comes instead.
  for (const char* head :
       {"POST /refused HTTP/1.1\r\nExpect: 100-continue\r\nContent-Length: 2\r\n\r\n",
        "POST /x HTTP/1.1\r\nExpect: 100-continue\r\nContent-Length: 99\r\n\r\n"}) {
    const RawConnection refused(port);
    ASSERT_TRUE(refused.send(head));
    // /refused gives 403 from admission, and 99 bytes pass the cap of 16, giving 413. Either way
    // the first status line is not 100.
    const int status = refused.readStatusLine();
    EXPECT_TRUE(status == 403 || status == 413) << status;
  }
}

TEST_F(LanesServer, AStreamEndsWhenItsPeerGoesAndAStopCutsOneThatOutlivesItsDeadline) {
  // A reader that goes away: the stream notices and ends.
  {
    RawConnection goes(port);
    ASSERT_TRUE(goes.send("GET /stream HTTP/1.1\r\n\r\n"));
    EXPECT_EQ(goes.readStatusLine(), 200);
  }
  {
    std::unique_lock lock(mu);
    // released stays false in this test, so the stream can only have ended through its peer: a
    // write fails or peerGone() turns true.
    EXPECT_TRUE(cv.wait_for(lock, 10s, [this] { return streamsEnded == 1; }));
  }
  // A reader that stays: at the stop's deadline its connection is cut, which ends the stream.
  RawConnection stays(port);
  ASSERT_TRUE(stays.send("GET /stream HTTP/1.1\r\n\r\n"));
  // Its head first: a stop that came before the server took the request would find no stream.
  EXPECT_EQ(stays.readStatusLine(), 200);
  // stop() gives false because the stream was still running when the 300 ms were up.
  EXPECT_FALSE(server->stop(std::chrono::steady_clock::now() + 300ms));
  {
    std::unique_lock lock(mu);
    EXPECT_TRUE(cv.wait_for(lock, 10s, [this] { return streamsEnded == 2; }));
  }
}

// Strangers that keep coming, more than the server reads at once, make room among themselves:
// a connection that has carried a request with the token is not closed for them.
TEST(HttpServerRoom, StrangersNeverCloseAConnectionThatCarriedTheToken) {
  ServerLimits limits;
  limits.reading = 8;
  HttpServer server(
      [](const HttpRequest& req) {
        return Admission{0, req.path == "/token" ? Lane::Trusted : Lane::Open, 0};
      },
      [](const HttpRequest& req, HttpResponse& res) { res.setContent(req.path, "text/plain"); },
      limits);
  auto port = server.start(0);
  ASSERT_TRUE(port);
  const RawConnection page(*port);
  ASSERT_TRUE(page.send("GET /token HTTP/1.1\r\n\r\n"));
  ASSERT_NE(page.readAnswer().find("\r\n\r\n/token"), std::string::npos);
  // Each stranger is answered and kept alive, so the server holds it when the next one comes.
  std::vector<RawConnection> strangers;
  for (int i = 0; i < 3 * static_cast<int>(limits.reading); ++i) {
    RawConnection s(*port);
    ASSERT_TRUE(s.send("GET /open HTTP/1.1\r\n\r\n"));
    EXPECT_NE(s.readAnswer().find("\r\n\r\n/open"), std::string::npos);
    strangers.push_back(std::move(s));
  }
  ASSERT_TRUE(page.send("GET /token HTTP/1.1\r\n\r\n"));
  EXPECT_NE(page.readAnswer().find("\r\n\r\n/token"), std::string::npos)
      << "the page's connection was closed for a stranger";
  char byte;
  EXPECT_EQ(strangers.front().receive(&byte, 1), 0) << "the oldest stranger stayed";
}

}  // namespace
}  // namespace vm::shell
