// A file whose transfer broke off goes on from the bytes it left, when the server still has
// that version of it; every doubt about those bytes or the answer fetches the whole file.
#include <gtest/gtest.h>

#include <future>

#include "content_fixtures.h"
#include "launcher/app/partial_download.h"
#include "tests/support/app_test_peer.h"

namespace vm {
namespace {

using namespace test;

constexpr size_t kSize = size_t(3) << 20;  // worth going on from
constexpr size_t kDropAt = size_t(1) << 20;

// One game file on a loopback server that honours Range guarded by If-Range as a web server
// does, or misbehaves as the test says. It can drop the connection after some bytes, and it
// counts the body bytes it sent and the Range headers it was asked.
struct RangeServer {
  enum class Answer {
    Honour,       // 206 with the rest when If-Range matches the file's ETag, else 200
    IgnoreRange,  // 200 with the whole file, always
    WrongBytes,   // as Honour, but the rest it sends is not the file's
    WrongRange,   // 206 with the whole file, labelled as such
  };
  LoopbackServer server;
  std::string content = makeContent(kSize, 51);
  std::atomic<bool> newVersionAfterFirst{false};  // the file changes once it was asked for
  std::atomic<Answer> answer{Answer::Honour};
  std::atomic<int> dropsLeft{0};  // requests that break off at kDropAt
  std::atomic<uint64_t> sent{0};
  std::mutex mu;
  std::vector<std::string> ranges;  // the Range header of each request ("" without)

  RangeServer() {
    server.server().Get("/PC/manifest.json", [this](const httplib::Request&, httplib::Response& r) {
      r.set_content(manifestJson("2.0", "v2", {{"big", content}}), "application/json");
    });
    server.server().Get("/PC/v2/big",
                        [this](const httplib::Request& q, httplib::Response& r) { serve(q, r); });
    server.start();
  }
  std::string base() { return server.url("/PC/"); }
  std::vector<std::string> asked() {
    std::lock_guard lock(mu);
    return ranges;
  }

  void serve(const httplib::Request& q, httplib::Response& r) {
    const std::string range = q.get_header_value("Range");
    std::string etag = "\"v1-3145728\"";
    {
      std::lock_guard lock(mu);
      if (newVersionAfterFirst && !ranges.empty()) etag = "\"v2-3145728\"";
      ranges.push_back(range);
    }
    const Answer how = answer.load();
    size_t from = 0;
    if (!range.empty() && how != Answer::IgnoreRange && q.get_header_value("If-Range") == etag)
      from = std::stoull(range.substr(6));
    const bool partial = how == Answer::WrongRange ? !range.empty() : from > 0;
    if (how == Answer::WrongRange) from = 0;
    r.status = partial ? 206 : 200;
    r.set_header("ETag", etag);
    if (partial)
      r.set_header("Content-Range", "bytes " + std::to_string(from) + "-" +
                                        std::to_string(content.size() - 1) + "/" +
                                        std::to_string(content.size()));
    const bool drop = dropsLeft.fetch_sub(1) > 0;
    const bool wrong = how == Answer::WrongBytes && from > 0;
    // Chunked, so that the server library leaves the status and the range to this handler.
    r.set_chunked_content_provider(
        "application/octet-stream",
        [this, from, drop, wrong](size_t offset, httplib::DataSink& sink) {
          const size_t at = from + offset;
          if (drop && at >= kDropAt) return false;  // the connection breaks off
          if (at >= content.size()) {
            sink.done();
            return true;
          }
          size_t length = std::min<size_t>(64 << 10, content.size() - at);
          if (drop) length = std::min(length, kDropAt - at);
          std::string piece = content.substr(at, length);
          if (wrong)
            for (auto& c : piece) c = static_cast<char>(c ^ 0x33);
          sent += piece.size();
          return sink.write(piece.data(), piece.size());
        });
  }
};

struct ResumeFixture {
  TempDir dir;
  RangeServer server;
  TestApp t = makeTestApp(dir, configWithServers({server.base()}));
  fs::path file = dir / "data" / "game" / "big";

  App& app() { return *t.app; }
  void check() { ASSERT_EQ(app().CheckGameUpdate(false).Error, ""); }
};

TEST(UpdateGame, ABrokenTransferGoesOnFromItsBytesOrFetchesTheWholeFile) {
  // The first try breaks off after kDropAt bytes; what the next tries ask and get depends on
  // the server's answer to the range.
  struct Case {
    const char* label;
    RangeServer::Answer answer;
    bool changeVersion;               // the server's file gets a new ETag after the break
    std::vector<std::string> ranges;  // of every request of the file
    uint64_t sent;                    // body bytes the server sent in all, at most
    bool continued;                   // a try went on from the bytes there
  } cases[] = {
      {"honoured", RangeServer::Answer::Honour, false, {"", "bytes=1048576-"}, kSize, true},
      {"ignored",
       RangeServer::Answer::IgnoreRange,
       false,
       {"", "bytes=1048576-"},
       kDropAt + kSize,
       false},
      {"changed validator",
       RangeServer::Answer::Honour,
       true,
       {"", "bytes=1048576-"},
       kDropAt + kSize,
       false},
      // Continued once, then its CRC-32 fails: the third try fetches the whole file.
      {"wrong bytes",
       RangeServer::Answer::WrongBytes,
       false,
       {"", "bytes=1048576-", ""},
       kSize + kSize,
       true},
      // A 206 that is not the rest: asked again without a range in the same try.
      {"wrong range",
       RangeServer::Answer::WrongRange,
       false,
       {"", "bytes=1048576-", ""},
       kDropAt + 2 * kSize,
       false},
  };
  for (const auto& c : cases) {
    ResumeFixture f;
    f.check();
    f.server.dropsLeft = 1;
    f.server.answer = c.answer;
    f.server.newVersionAfterFirst = c.changeVersion;
    const auto r = f.app().UpdateGame();
    EXPECT_FALSE(r.IsFailed) << c.label << ": " << r.Data;
    EXPECT_TRUE(readFile(f.file) == f.server.content) << c.label;
    EXPECT_EQ(f.server.asked(), c.ranges) << c.label;
    // At most: a refused answer may have sent some bytes before the launcher let it go.
    EXPECT_LE(f.server.sent.load(), c.sent) << c.label;
    EXPECT_GE(f.server.sent.load(), kSize) << c.label;
    EXPECT_EQ(f.t.logger->contains("download " + f.file.string() + " resume at 1048576"),
              c.continued)
        << c.label;
    // A verified file leaves no record behind.
    EXPECT_FALSE(fs::exists(f.dir / "data" / kPartialRecordName)) << c.label;
  }
}

TEST(UpdateGame, ALaterRunGoesOnFromTheBytesAQuitLeft) {
  for (int64_t connections : {1, 4}) {
    TempDir dir;
    RangeServer server;
    const fs::path file = dir / "data" / "game" / "big";
    const auto app = [&] {
      TestApp t = makeTestApp(dir, configWithServers({server.base()}));
      AppTestPeer::settings(*t.app).downloadConnections = connections;
      return t;
    };
    {
      TestApp t = app();
      ASSERT_EQ(t.app->CheckGameUpdate(false).Error, "");
      // About a second for the whole file, so the quit lands mid-body.
      t.app->SetEnableSpeedLimit(true);
      t.app->SetMaxDownloadSpeed(3072);
      auto running = std::async(std::launch::async, [&] { return t.app->UpdateGame(); });
      // The server's count runs ahead of the launcher by what the sockets hold: wait for bytes
      // on disk too, so a slow build's quit does not land before the file is opened.
      ASSERT_TRUE(waitFor([&] {
        std::error_code none;
        return server.sent.load() > kDropAt && fs::file_size(file, none) > 0 && !none;
      }));
      t.app->quitSignal().requestStop();
      EXPECT_EQ(running.get().Data, "Tip_Error3");
    }
    const uint64_t left = fs::file_size(file);
    ASSERT_GT(left, 0u);
    ASSERT_LT(left, kSize);
    const uint64_t before = server.sent.load();

    TestApp t = app();
    ASSERT_EQ(t.app->CheckGameUpdate(false).Error, "");
    EXPECT_FALSE(t.app->UpdateGame().IsFailed) << connections;
    EXPECT_TRUE(readFile(file) == server.content) << connections;
    EXPECT_EQ(server.asked().back(), "bytes=" + std::to_string(left) + "-") << connections;
    EXPECT_EQ(server.sent.load() - before, kSize - left) << connections;
  }
}

TEST(UpdateGame, TheBytesOfAnotherEntryAreNeverContinued) {
  // A run broke off in version 2's file; version 3 publishes another file under the same name
  // and size, which the server would happily continue under the same ETag.
  TempDir dir;
  RangeServer server;
  {
    TestApp t = makeTestApp(dir, configWithServers({server.base()}));
    ASSERT_EQ(t.app->CheckGameUpdate(false).Error, "");
    server.dropsLeft = 1000;  // every try breaks off
    EXPECT_EQ(t.app->UpdateGame().Data, "Tip_Error3");
  }
  ASSERT_TRUE(fs::exists(dir / "data" / kPartialRecordName));
  server.dropsLeft = 0;
  server.content = makeContent(kSize, 52);
  const size_t before = server.asked().size();
  TestApp t = makeTestApp(dir, configWithServers({server.base()}));
  ASSERT_EQ(t.app->CheckGameUpdate(false).Error, "");
  EXPECT_FALSE(t.app->UpdateGame().IsFailed);
  EXPECT_TRUE(readFile(dir / "data" / "game" / "big") == server.content);
  const auto asked = server.asked();
  ASSERT_EQ(asked.size(), before + 1);
  EXPECT_EQ(asked.back(), "");
}

}  // namespace
}  // namespace vm
