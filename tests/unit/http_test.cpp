/*
 * Runs the HTTP client against a loopback server in the same process and checks what comes back as
 * a value: status, body, or an error with its text. Handlers are registered first, then the server
 * is started, then the client opens or fetches a URL built from the server's port. A body is
 * pulled block by block through a sink, and the way a block ends tells a full block from the end
 * of the body, a timeout and an error. The later tests cover limits on a whole body, stops
 * requested from another thread, and the flags on the connection itself.
 */
#include <gtest/gtest.h>

#include <atomic>

#include "launcher/net/http_client.h"
#include "raw_sockets.h"
#include "test_support.h"

namespace vm::test {
namespace {

using http::Block;

// A body of `size` bytes sent in chunks; the server can stall after `stallAfter` bytes.
void serveBody(httplib::Server& s, const std::string& path, size_t size, size_t stallAfter,
               std::chrono::milliseconds stall) {
  // The handler runs on a request, after this function has returned, so it copies its settings;
  // references to the parameters would dangle by then.
  s.Get(path, [=](const httplib::Request&, httplib::Response& res) {
    // The size given here goes out as Content-Length, and the provider is called again with a
    // growing offset until that many bytes are written.
    res.set_content_provider(size, "application/octet-stream",
                             [=](size_t offset, size_t length, httplib::DataSink& sink) {
                               // Offsets move in steps of 4096, so with `stallAfter` at 8192 two
                               // chunks leave at once and each later one waits. SIZE_MAX is never
                               // reached, which means no stall, and 0 delays the first chunk too.
                               if (offset >= stallAfter) std::this_thread::sleep_for(stall);
                               // The last chunk shrinks to what is left: a body of 4097 bytes goes
                               // out as 4096 and then 1.
                               std::string chunk(std::min<size_t>(length, 4096), 'x');
                               sink.write(chunk.data(), chunk.size());
                               return true;
                             });
  });
}

// A body announced as 100000 bytes whose connection drops after half of them.
void serveCutBody(httplib::Server& s, const std::string& path) {
  s.Get(path, [](const httplib::Request&, httplib::Response& res) {
    res.set_content_provider(100000, "application/octet-stream",
                             [](size_t offset, size_t, httplib::DataSink& sink) {
                               // Five chunks of 10000 have gone out by now, so the client has seen
                               // 50000 of the 100000 bytes the header promised.
                               if (offset >= 50000) return false;  // drop the connection
                               std::string chunk(10000, 'y');
                               sink.write(chunk.data(), chunk.size());
                               return true;
                             });
  });
}

TEST(HttpClient, ReadsBlocksToTheEndOfTheBody) {
  LoopbackServer server;
  serveBody(server.server(), "/file", 300000, SIZE_MAX, {});
  server.start();
  http::Client client;
  auto response = client.open({"GET", server.url("/file")});
  ASSERT_TRUE(response.ok()) << response.error().message;
  EXPECT_EQ((*response)->status(), 200);
  // The server writes this header as Content-Length, so the lookup must not depend on the case of
  // the name.
  EXPECT_EQ((*response)->header("content-length"), "300000");
  std::string got;
  const http::Sink sink = [&](const char* d, size_t n) -> Result<void> {
    got.append(d, n);
    return {};
  };
  std::vector<Block> blocks;
  for (;;) {
    blocks.push_back((*response)->readBlock(131072, std::chrono::seconds(5), sink));
    // Any end other than Full is final, whether the body is over or the read failed, so the loop
    // cannot spin on a broken transfer.
    if (blocks.back().end != Block::End::Full) break;
  }
  ASSERT_EQ(blocks.size(), 3u);
  EXPECT_EQ(blocks[0].n, 131072);
  EXPECT_EQ(blocks[1].n, 131072);
  // The remainder is 300000 - 262144 = 37856 bytes. It arrives in the same block that reports the
  // end of the stream, so a caller must count `n` even when the block isn't Full.
  EXPECT_EQ(blocks[2].n, 300000 - 2 * 131072);
  EXPECT_EQ(blocks[2].end, Block::End::EndOfStream);
  EXPECT_EQ(got.size(), 300000u);
}

TEST(HttpClient, AStalledBlockTimesOutAndNothingMoreReachesTheSink) {
  LoopbackServer server;
  // The first 8192 bytes come at once, then every chunk takes 700 ms. The 300 ms allowed for the
  // block below run out during the first stall.
  serveBody(server.server(), "/stall", 200000, 8192, std::chrono::milliseconds(700));
  server.start();
  http::Client client;
  auto response = client.open({"GET", server.url("/stall")});
  ASSERT_TRUE(response.ok());
  std::atomic<size_t> received{0};
  const http::Sink sink = [&](const char*, size_t n) -> Result<void> {
    received += n;
    return {};
  };
  const Block b = (*response)->readBlock(131072, std::chrono::milliseconds(300), sink);
  EXPECT_EQ(b.end, Block::End::Timeout);
  const size_t atTimeout = received;
  // Drops the unfinished response, then waits a little: a delivery made after the timeout would
  // raise the count above `atTimeout`.
  response->reset();
  std::this_thread::sleep_for(std::chrono::milliseconds(100));
  EXPECT_EQ(received.load(), atTimeout);
  // The client is usable for the next try.
  serveBody(server.server(), "/ok", 10, SIZE_MAX, {});
  auto again = client.fetch({"GET", server.url("/ok")});
  ASSERT_TRUE(again.ok()) << again.error().message;
  EXPECT_EQ(again->body, std::string(10, 'x'));
}

// An HTTP error status is still an answer and comes back as a good result. A body over the cap, a
// refused connection and a scheme that isn't for the web come back as errors.
TEST(HttpClient, ReportsFailuresAsValues) {
  LoopbackServer server;
  server.server().Get("/missing", [](const httplib::Request&, httplib::Response& res) {
    res.status = 404;
    res.set_content("<html>nope</html>", "text/html");
  });
  server.server().Get("/agent", [](const httplib::Request& req, httplib::Response& res) {
    res.set_content(req.get_header_value("User-Agent") + "|" + req.get_header_value("Accept"),
                    "text/plain");
  });
  serveBody(server.server(), "/big", 5000, SIZE_MAX, {});
  server.start();
  http::Client client;
  auto missing = client.fetch({"GET", server.url("/missing")});
  ASSERT_TRUE(missing.ok());
  EXPECT_EQ(missing->status, 404);
  auto agent = client.fetch({"GET", server.url("/agent")});
  // Nothing after the bar means no Accept header was sent; libcurl would add one by default.
  EXPECT_EQ(agent->body, std::string(http::kUserAgent) + "|");
  EXPECT_FALSE(client.fetch({"GET", server.url("/big")}, 1000).ok());  // over the size cap
  EXPECT_FALSE(client.fetch({"GET", "http://127.0.0.1:" + std::to_string(freePort()) + "/"}).ok());
  EXPECT_FALSE(client.fetch({"GET", "file:///etc/passwd"}).ok());
}

TEST(HttpClient, SendsTheBytesCurlRefusesEscapedAndEveryOtherAsItIs) {
  LoopbackServer server;
  std::string target;  // the request line's target, as it came over the wire
  // Matches every path, so a wrongly escaped request still reaches the handler and shows up as a
  // differing target instead of a 404.
  server.server().Get(R"(/(.*))", [&](const httplib::Request& req, httplib::Response& res) {
    // `target` is the undecoded form; `path` would hide the escapes, since httplib decodes it.
    target = req.target;
    res.set_content("here", "text/plain");
  });
  server.start();
  // Control bytes, spaces and DEL become uppercase escapes. A percent sign passes through
  // untouched, even in the incomplete "%2", so a path that is already escaped isn't escaped twice.
  struct Case {
    std::string path, sent;
  } cases[] = {
      {"/with space.pak", "/with%20space.pak"},
      {"/sub folder/a  b.pak", "/sub%20folder/a%20%20b.pak"},
      {"/tab\there/del\x7f/bell\x01", "/tab%09here/del%7F/bell%01"},
      {"/Paks/a-b+(1)[2]@!$&',;=~*.pak", "/Paks/a-b+(1)[2]@!$&',;=~*.pak"},
      // Bytes beyond ASCII libcurl escapes on its own.
      {"/d\xc3\xa9j\xc3\xa0.pak", "/d%c3%a9j%c3%a0.pak"},
      {"/already%20escaped%2", "/already%20escaped%2"},
      {"/q?name=a b&x", "/q?name=a%20b&x"},
  };
  http::Client client;
  for (const auto& c : cases) {
    // Without this, a request that never arrived could be compared with the previous case's
    // target.
    target.clear();
    auto got = client.fetch({"GET", server.url(c.path)});
    ASSERT_TRUE(got.ok()) << c.path << ": " << got.error().message;
    EXPECT_EQ(got->status, 200) << c.path;
    EXPECT_EQ(target, c.sent);
  }
}

TEST(HttpClient, FollowsRedirectsToWebAddressesOnly) {
  LoopbackServer server;
  server.server().Get(
      "/moved", [](const httplib::Request&, httplib::Response& res) { res.set_redirect("/here"); });
  server.server().Get("/here", [](const httplib::Request&, httplib::Response& res) {
    res.set_content("arrived", "text/plain");
  });
  server.server().Get(
      "/loop", [](const httplib::Request&, httplib::Response& res) { res.set_redirect("/loop"); });
  server.server().Get("/file", [](const httplib::Request&, httplib::Response& res) {
    res.set_redirect("file:///etc/passwd");
  });
  server.server().Get("/plain302", [](const httplib::Request&, httplib::Response& res) {
    res.status = 302;  // no Location: this is the answer
  });
  server.start();
  http::Client client;
  auto moved = client.fetch({"GET", server.url("/moved")});
  ASSERT_TRUE(moved.ok()) << moved.error().message;
  EXPECT_EQ(moved->status, 200);
  EXPECT_EQ(moved->body, "arrived");
  // Each answer points back to the same path, so the client has to give up at some number of
  // redirects and report an error.
  EXPECT_FALSE(client.fetch({"GET", server.url("/loop")}).ok());
  // The scheme is checked on the redirect's destination as well, not just on the URL the caller
  // passed in.
  EXPECT_FALSE(client.fetch({"GET", server.url("/file")}).ok());
  auto plain = client.fetch({"GET", server.url("/plain302")});
  ASSERT_TRUE(plain.ok());
  EXPECT_EQ(plain->status, 302);
}

TEST(HttpClient, ABodyCutShortIsAnErrorNotAnEnd) {
  LoopbackServer server;
  serveCutBody(server.server(), "/cut");
  server.start();
  http::Client client;
  auto response = client.open({"GET", server.url("/cut")});
  ASSERT_TRUE(response.ok());
  Block b;
  do {
    // Only 50000 bytes arrive, fewer than one block of 65536, so the cut has to surface as Error
    // here and not as a short last block with EndOfStream.
    b = (*response)->readBlock(65536, std::chrono::seconds(5),
                               [](const char*, size_t) -> Result<void> { return {}; });
  } while (b.end == Block::End::Full);
  EXPECT_EQ(b.end, Block::End::Error);
  EXPECT_FALSE(b.error.empty());
}

TEST(HttpClient, ReadBodyHoldsTheCapAndBothTimeLimits) {
  using End = http::Body::End;
  using std::chrono::milliseconds;
  LoopbackServer server;
  serveBody(server.server(), "/ten", 10, SIZE_MAX, {});
  serveBody(server.server(), "/big", 600000, SIZE_MAX, {});
  serveBody(server.server(), "/small", 4097, SIZE_MAX, {});
  serveBody(server.server(), "/stall", 200000, 8192, milliseconds(2000));
  serveBody(server.server(), "/trickle", 160000, 0, milliseconds(100));  // 4 KiB every 0.1 s
  serveCutBody(server.server(), "/cut");
  server.start();
  const struct {
    const char* name;
    const char* path;
    // In order: the cap in bytes, the time for one block, and the time for the whole body. Cases
    // that leave out the third run with its default.
    http::BodyLimits limits;
    End end;
    size_t bytes;  // of a complete body
  } cases[] = {
      {"a short body under a small cap", "/ten", {4096, milliseconds(5000)}, End::Complete, 10},
      {"exactly the cap, over several blocks",
       "/big",
       {600000, milliseconds(5000)},
       End::Complete,
       600000},
      {"one byte over a small cap", "/small", {4096, milliseconds(5000)}, End::TooLarge, 0},
      {"a block that stalls", "/stall", {1 << 20, milliseconds(300)}, End::Timeout, 0},
      {"every block in time, the whole body not",
       "/trickle",
       {1 << 20, milliseconds(10000), milliseconds(300)},
       End::Timeout,
       0},
      {"a body cut short", "/cut", {1 << 20, milliseconds(5000)}, End::Error, 0},
  };
  for (const auto& c : cases) {
    // Each case gets its own client, so a transfer abandoned by one can't affect the next.
    http::Client client;
    const std::string url = server.url(c.path);
    auto response = client.open({"GET", url});
    ASSERT_TRUE(response.ok()) << c.name << ": " << response.error().message;
    const http::Body body = http::readBody(**response, c.limits);
    EXPECT_EQ(body.end, c.end) << c.name;
    // The reason text differs by end: the cap's message stands without the URL, a timeout puts the
    // URL in front, and an error passes on its own text unchanged.
    switch (c.end) {
      case End::Complete:
        EXPECT_EQ(body.text, std::string(c.bytes, 'x')) << c.name;
        break;
      case End::TooLarge:
        EXPECT_EQ(body.reason(url), "response body too large") << c.name;
        break;
      case End::Timeout:
        EXPECT_EQ(body.reason(url), url + ": timeout reading body") << c.name;
        break;
      case End::Error:
        EXPECT_FALSE(body.error.empty()) << c.name;
        EXPECT_EQ(body.reason(url), body.error) << c.name;
        break;
    }
  }
}

// A stop ends a transfer in each of its stages instead of waiting out limits of minutes: before
// the headers, in the body, and a request made after the stop.
TEST(HttpClient, AStopEndsATransferWithoutWaitingOutItsLimits) {
  LoopbackServer server;
  // Shared by the handlers and the test, and held by value in each, so the flags live as long as
  // the last handler that polls them.
  auto release = std::make_shared<std::atomic<bool>>(false);
  auto reached = std::make_shared<std::atomic<int>>(0);  // 1: the silent request, 2: body begun
  server.server().Get("/silent", [=](const httplib::Request&, httplib::Response& res) {
    *reached = 1;
    while (!*release) std::this_thread::sleep_for(std::chrono::milliseconds(10));
    res.status = 204;
  });
  server.server().Get("/half", [=](const httplib::Request&, httplib::Response& res) {
    res.set_chunked_content_provider("application/octet-stream",
                                     [=](size_t offset, httplib::DataSink& sink) {
                                       // The first call sends three bytes, so the next comes with
                                       // offset 3, marks stage 2 and holds the body open without
                                       // ending it.
                                       if (offset == 0) return sink.write("abc", 3);
                                       *reached = 2;
                                       while (!*release)
                                         std::this_thread::sleep_for(std::chrono::milliseconds(10));
                                       return false;
                                     });
  });
  server.start();
  // Declared after the server and therefore destroyed before it: the waiting handlers are let go
  // before the server shuts down, also when an ASSERT leaves the test early.
  struct ReleaseAtEnd {
    std::shared_ptr<std::atomic<bool>> release;
    ~ReleaseAtEnd() { *release = true; }
  } releaseAtEnd{release};

  constexpr auto kLong = std::chrono::seconds(60);
  const auto stopWhenReached = [&](StopSignal& stop, int stage) {
    // The thread outlives this call, so `stage` and `reached` are copied. `stop` is held by
    // reference, so each caller must join before its signal goes out of scope.
    return std::thread([&stop, reached, stage] {
      while (*reached < stage) std::this_thread::sleep_for(std::chrono::milliseconds(5));
      stop.requestStop();
    });
  };
  {
    StopSignal stop;
    // The client keeps a pointer to the signal, so the signal is declared first and outlives it.
    // With a limit of 60 s, a stop that went unnoticed would leave `open` waiting for headers.
    http::Client client({.headerTimeout = kLong, .stop = &stop});
    std::thread stopper = stopWhenReached(stop, 1);
    auto opened = client.open({"GET", server.url("/silent")});
    // Joined before the ASSERT, since returning with a joinable thread would terminate the
    // process.
    stopper.join();
    ASSERT_FALSE(opened);
    EXPECT_EQ(opened.error().message, server.url("/silent") + ": stopped");
  }
  {
    StopSignal stop;
    http::Client client({.headerTimeout = kLong, .stop = &stop});
    auto opened = client.open({"GET", server.url("/half")});
    ASSERT_TRUE(opened) << opened.error().message;
    std::string got;
    const http::Sink sink = [&](const char* d, size_t n) -> Result<void> {
      got.append(d, n);
      return {};
    };
    // Started only after the ASSERT on `opened`, for the same reason. `reached` still holds 1 from
    // the first part, so waiting for 2 really waits for this body.
    std::thread stopper = stopWhenReached(stop, 2);
    Block b;
    do {
      b = (*opened)->readBlock(1 << 20, kLong, sink);
    } while (b.end == Block::End::Full);
    stopper.join();
    EXPECT_EQ(b.end, Block::End::Error);
    // A stop has no end of its own: it's an Error told apart by its text, here without the URL
    // that `open` and `fetch` put in front.
    EXPECT_EQ(b.error, "stopped");
    // The first bytes may still be in flight when the stop comes; nothing past them is handed on.
    EXPECT_TRUE(got.empty() || got == "abc") << got;
    opened->reset();
    // Once stopped, a request fails at once, as a whole fetch too.
    auto again = client.fetch({"GET", server.url("/silent")}, 1024, kLong);
    ASSERT_FALSE(again);
    EXPECT_EQ(again.error().message, server.url("/silent") + ": stopped");
  }
}

}  // namespace
}  // namespace vm::test

namespace vm::test {
namespace {

// A process started while a transfer runs must not inherit its connection.
TEST(HttpClient, ConnectionsAreCloseOnExec) {
  LoopbackServer server;
  std::vector<bool> seen;
  server.server().Get("/", [&](const httplib::Request&, httplib::Response& res) {
    // Client and server share this process, so the handler can inspect the client's socket while
    // its request is still being answered.
    seen = ownConnectionsTo(server.port());  // while the client is connected
    res.set_content("ok", "text/plain");
  });
  server.start();
  http::Client client;
  auto got = client.fetch({"GET", server.url("/")});
  ASSERT_TRUE(got) << got.error().message;
  // Exactly one connection must be found; an empty list would make the index below invalid and
  // prove nothing.
  ASSERT_EQ(seen.size(), 1u);
  EXPECT_TRUE(seen[0]);
}

}  // namespace
}  // namespace vm::test
