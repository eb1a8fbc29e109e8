/*
 * Tests the notices fetched over HTTP and the change log built into the launcher. For notices, a
 * loopback server plays the information host; a fetch either emits one app-dynamic-information
 * event with the re-encoded document, or returns false and logs a line. Server handlers run on
 * other threads than the test, so the answer they give is swapped under a mutex, and the request
 * counter they raise also tells the fake clock which attempt a pause belongs to. The change log
 * tests compare the app's choice of texts with the raw built-in log, and the last one asks a real
 * launcher process.
 */
#include <gtest/gtest.h>

#include <atomic>
#include <cstdlib>
#include <ctime>
#include <regex>

#include "launcher/app/changelog.h"
#include "launcher/net/http_client.h"
#include "tests/support/test_app.h"

namespace vm::test {
namespace {

constexpr const char* kPath = "/ob202307/webfile/launcher/launcher-information.json";

// Sleeps are recorded and return at once, so the 5 s between attempts costs nothing. A pause
// may be slept in slices (so that a quit can cut it short): the slices slept between the same
// two attempts count as one sleep.
class RecordingClock : public Clock {
 public:
  // Only a reference is kept, so the counter must outlive the clock.
  explicit RecordingClock(const std::atomic<int>& attempts) : attempts_(attempts) {}
  void sleepMicros(int64_t micros) override {
    std::lock_guard lock(mu_);
    const int attempt = attempts_.load();
    // A new entry starts when the request count has moved since the last slice. Fifty slices of
    // 100,000 after request 1 add up to one entry of 5,000,000; the first slice after request 2
    // opens the next.
    if (sleeps_.empty() || attempt != lastAttempt_) sleeps_.push_back(0);
    lastAttempt_ = attempt;
    sleeps_.back() += micros;
  }
  std::vector<int64_t> sleeps() const {
    std::lock_guard lock(mu_);
    return sleeps_;
  }

 private:
  const std::atomic<int>& attempts_;
  mutable std::mutex mu_;
  int lastAttempt_ = -1;
  std::vector<int64_t> sleeps_;
};

// The information host: answers what the test sets, counting requests.
struct InformationHost {
  LoopbackServer server;
  std::mutex mu;
  std::function<void(const httplib::Request&, httplib::Response&)> answer;
  std::atomic<int> requests{0};
  std::string userAgent;

  InformationHost() {
    server.server().Get(kPath, [this](const httplib::Request& req, httplib::Response& res) {
      // Counted before the answer runs, so a request that is never answered still counts.
      ++requests;
      std::function<void(const httplib::Request&, httplib::Response&)> a;
      {
        // The answer is copied under the lock and called outside it. An answer may block for long,
        // and holding the mutex meanwhile would stop the test from setting another one.
        std::lock_guard lock(mu);
        userAgent = req.get_header_value("User-Agent");
        a = answer;
      }
      a(req, res);
    });
    server.start();
  }
  void respond(int status, std::string body) {
    std::lock_guard lock(mu);
    // Status and body are captured by value, so the answer stays usable for any number of requests
    // until it is replaced.
    answer = [status, body](const httplib::Request&, httplib::Response& res) {
      res.status = status;
      res.set_content(body, "application/json");
    };
  }
  std::string config(const std::string& extra = "") const {
    // The extra text lands inside the object right after the URL, so it must bring its own leading
    // comma, as in ,"sdk":"quillet".
    return testConfig(R"({"dynamicInformationURL":")" + server.url(kPath) + "\"" + extra + "}");
  }
};

// The order of the members matters. The clock refers to the host's counter, and t is built last
// because make uses the folder, the clock and the URL of the running server; on destruction the
// app goes first and the host it talks to later.
struct NoticesTest : ::testing::Test {
  TempDir dir;
  InformationHost host;
  std::shared_ptr<RecordingClock> clock = std::make_shared<RecordingClock>(host.requests);
  TestApp t = make(host.config());
  TestApp make(const std::string& config) {
    AppServices services;
    services.clock = clock;
    return makeTestApp(dir, config, services);
  }
  std::string url() const { return host.server.url(kPath); }
};

TEST_F(NoticesTest, RetriesEveryFiveSecondsUntilTheDocumentArrives) {
  ASSERT_TRUE(t.app);
  // The test failures-- > 0 holds for 3, 2 and 1, so three requests get a 404 and the fourth gets
  // the document. It is atomic because the handler runs on a server thread.
  std::atomic<int> failures{3};
  {
    std::lock_guard lock(host.mu);
    host.answer = [&](const httplib::Request&, httplib::Response& res) {
      if (failures-- > 0) {
        res.status = 404;
        res.set_content("<html>not found</html>", "text/html");
      } else {
        res.set_content(R"({"default":{}})", "application/json");
      }
    };
  }
  t.app->domready(*t.shell);
  // The 20 s are real time and only an upper limit; the pauses between attempts go to the
  // recording clock and take none of it.
  ASSERT_TRUE(t.shell->waitForEvent("app-dynamic-information", std::chrono::seconds(20)));
  EXPECT_EQ(host.requests, 4);
  // Four attempts have three pauses between them, each 5,000,000 microseconds in total.
  EXPECT_EQ(clock->sleeps(), std::vector<int64_t>(3, 5'000'000));
  EXPECT_EQ(host.userAgent, http::kUserAgent);
  const auto events = t.shell->events("app-dynamic-information");
  ASSERT_EQ(events.size(), 1u);
  EXPECT_EQ(events[0].payload,
            R"({"default":{"banner":null,"announcement":null,"activities":null,"news":null}})");
  const auto lines = t.logger->lines();
  // One line per failed attempt; the successful fourth adds none.
  ASSERT_EQ(lines.size(), 3u);
  for (const auto& line : lines)
    EXPECT_EQ(line, "fetchDynamicInformations " + url() + " http code 404");
}

TEST_F(NoticesTest, DeliversTheDecodedDocumentUnfiltered) {
  // Payloads are compared as text, so key order, spacing and escapes count as well. Inside a
  // record member names match whatever their case, so NEWS fills news, and a notice without link
  // or time gets empty strings. A document that is just null is valid and is passed on as null.
  struct Case {
    const char* body;
    const char* payload;
  } cases[] = {
      // Every record carries all four keys; a missing list is null, an empty one stays [];
      // unknown members are ignored; member names pass as they are.
      {R"({"en_US":{"banner":[{"img":"i.png","link":"https://x"}],
                    "announcement":[{"title":"T","link":"https://y","time":"2023-08-01"}],
                    "activities":[],"unknown":{"a":1}},
          "mainland":{},"whatever":{"NEWS":[{"title":"n","extra":true}]}})",
       R"({"en_US":{"banner":[{"img":"i.png","link":"https://x"}],)"
       R"("announcement":[{"title":"T","link":"https://y","time":"2023-08-01"}],)"
       R"("activities":[],"news":null},)"
       R"("mainland":{"banner":null,"announcement":null,"activities":null,"news":null},)"
       R"("whatever":{"banner":null,"announcement":null,"activities":null,)"
       R"("news":[{"title":"n","link":"","time":""}]}})"},
      {"null", "null"},
      {"{}", "{}"},
      // Only the first JSON value counts.
      {R"({"default":{"news":[]}} <!-- served by cache -->)",
       R"({"default":{"banner":null,"announcement":null,"activities":null,"news":[]}})"},
      {R"( {"a":{"banner":null}}{"b":{}})",
       R"({"a":{"banner":null,"announcement":null,"activities":null,"news":null}})"},
      // Texts that need escaping are written back safely.
      {R"({"default":{"news":[{"title":"<b>&</b>"}]}})",
       R"({"default":{"banner":null,"announcement":null,"activities":null,)"
       R"("news":[{"title":"\u003cb\u003e\u0026\u003c/b\u003e","link":"","time":""}]}})"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.body);
    host.respond(200, c.body);
    // A new app for each row gives an empty shell and log, so the counts below concern this row
    // alone.
    auto fresh = make(host.config());
    EXPECT_TRUE(fresh.app->fetchDynamicInformations());
    const auto events = fresh.shell->events("app-dynamic-information");
    ASSERT_EQ(events.size(), 1u);
    EXPECT_EQ(events[0].payload, c.payload);
    EXPECT_TRUE(fresh.logger->lines().empty());
  }
}

TEST_F(NoticesTest, BodiesThatAreNotTheDocumentAreRetried) {
  // All of these arrive with status 200, so the body alone must give them away. One wrong type
  // anywhere, such as a number for a title, rejects the whole document; nothing of it is delivered
  // in part.
  const char* bodies[] = {
      "<!DOCTYPE html><html><body>Maintenance</body></html>",
      R"({"default":{"banner":[{"img":"a")",  // truncated
      "",
      "[1,2,3]",
      R"("just text")",
      R"({"default":5})",
      R"({"default":{"banner":"not a list"}})",
      R"({"default":{"news":[{"title":5}]}})",
      R"({"default":{"announcement":[{"time":["2023"]}]}})",
  };
  for (const char* body : bodies) {
    SCOPED_TRACE(body);
    host.respond(200, body);
    auto fresh = make(host.config());
    EXPECT_FALSE(fresh.app->fetchDynamicInformations());
    EXPECT_TRUE(fresh.shell->events().empty());
    const auto lines = fresh.logger->lines();
    ASSERT_EQ(lines.size(), 1u);
    // Searching backwards from position 0 can match only at the start, so this is a test for a
    // prefix. The parser's own message after it is left open.
    EXPECT_EQ(lines[0].rfind("fetchDynamicInformations parse json ", 0), 0u) << lines[0];
  }
}

TEST_F(NoticesTest, ServerFailuresAreLoggedWithTheUrl) {
  // The body is a valid document, so only the status can make this fetch fail.
  host.respond(500, R"({"default":{}})");
  EXPECT_FALSE(t.app->fetchDynamicInformations());
  EXPECT_TRUE(t.logger->contains("fetchDynamicInformations " + url() + " http code 500"));

  // A document far beyond any real one is refused rather than held in memory.
  host.respond(200, "{\"default\":{\"news\":[" + std::string(9 << 20, ' ') + "]}}");
  // 9 << 20 is 9,437,184 spaces inside an otherwise valid list, so the size is the only ground for
  // refusal.
  EXPECT_FALSE(t.app->fetchDynamicInformations());
  EXPECT_TRUE(t.logger->contains("fetchDynamicInformations " + url() + " response body too large"));
  EXPECT_TRUE(t.shell->events().empty());
}

TEST_F(NoticesTest, RefusedConnectionIsLoggedAndRetried) {
  // The port comes from freePort and no server is started on it, so the connection should be
  // refused.
  const std::string closed = "http://127.0.0.1:" + std::to_string(freePort()) + kPath;
  auto refused = make(testConfig(R"({"dynamicInformationURL":")" + closed + "\"}"));
  EXPECT_FALSE(refused.app->fetchDynamicInformations());
  const auto lines = refused.logger->lines();
  ASSERT_EQ(lines.size(), 1u);
  // Only the beginning is compared, since the wording for a refused connection depends on the
  // system.
  EXPECT_EQ(lines[0].rfind("fetchDynamicInformations " + closed + " ", 0), 0u) << lines[0];
}

TEST_F(NoticesTest, AServerThatNeverAnswersCannotHoldTheTask) {
  // Shared with the server's handlers, which may outlive this body by a moment.
  auto release = std::make_shared<std::atomic<bool>>(false);
  // Chooses the kind of stall: while false the handler sends nothing at all, once true it sends
  // headers and then a body that never ends.
  auto trickle = std::make_shared<std::atomic<bool>>(false);
  {
    std::lock_guard lock(host.mu);
    host.answer = [release, trickle](const httplib::Request&, httplib::Response& res) {
      if (!*trickle) {
        while (!*release) std::this_thread::sleep_for(std::chrono::milliseconds(10));
        return;
      }
      // Headers at once, then one byte now and then: never a whole document.
      res.set_chunked_content_provider(
          "application/json", [release](size_t, httplib::DataSink& sink) {
            // Returning false ends the stream. Without this exit the handler would go on for as
            // long as the client stayed connected.
            if (*release) return false;
            std::this_thread::sleep_for(std::chrono::milliseconds(100));
            // A byte every 100 ms means the client keeps making progress, so a limit on silence
            // alone would not end this fetch; it takes a limit on the body as a whole.
            sink.write(" ", 1);
            return true;
          });
    };
  }
  // Shortened before the first fetch so that both stalls run out quickly. Together the three come
  // to 1.9 s, which leaves two fetches ample room below the 10 s checked further down.
  AppTestPeer::remoteLimits(*t.app) = {std::chrono::milliseconds(1000),
                                       std::chrono::milliseconds(300),
                                       std::chrono::milliseconds(600)};
  const auto start = std::chrono::steady_clock::now();
  EXPECT_FALSE(t.app->fetchDynamicInformations());
  *trickle = true;
  EXPECT_FALSE(t.app->fetchDynamicInformations());
  *release = true;
  // The handlers have been released by now, ahead of the assertion that may leave the body early;
  // otherwise they could still be looping when the server is torn down.
  EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::seconds(10));
  const auto lines = t.logger->lines();
  ASSERT_EQ(lines.size(), 2u);
  EXPECT_NE(lines[0].find("timeout"), std::string::npos) << lines[0];
  // The URL stands here twice: once from the fetch's own prefix and once from the error text it
  // appends.
  EXPECT_EQ(lines[1], "fetchDynamicInformations " + url() + " " + url() + ": timeout reading body");
  EXPECT_TRUE(t.shell->events().empty());
}

TEST_F(NoticesTest, ThePartnerEditionAsksForNothing) {
  host.respond(200, R"({"default":{}})");
  auto partner = make(host.config(R"(,"sdk":"quillet")"));
  // True although nothing was sent: for this edition having nothing to fetch is not a failure.
  EXPECT_TRUE(partner.app->fetchDynamicInformations());
  partner.app->domready(*partner.shell);
  // A request that must not happen cannot be waited for, so domready gets a moment in which a
  // wrong one would show up.
  std::this_thread::sleep_for(std::chrono::milliseconds(100));
  EXPECT_EQ(host.requests, 0);
  EXPECT_TRUE(partner.shell->events().empty());
  EXPECT_TRUE(clock->sleeps().empty());
}

TEST_F(NoticesTest, TheDemoDocumentDecodes) {
  // The demo notices need ImageMagick's convert; a machine without it skips the test instead of
  // failing it.
  if (std::system("command -v convert >/dev/null 2>&1") != 0) GTEST_SKIP() << "no ImageMagick";
  // The single quotes keep a folder name with spaces as one argument for the shell.
  const std::string command = std::string(LAUNCHER_SOURCE_DIR) + "/tools/demo-notices '" +
                              dir.str() + "/origin' >/dev/null";
  ASSERT_EQ(std::system(command.c_str()), 0);
  const fs::path folder = dir / "origin/ob202307/webfile/launcher";
  host.respond(200, readFile(folder / "launcher-information.json"));
  EXPECT_TRUE(t.app->fetchDynamicInformations());
  const auto events = t.shell->events("app-dynamic-information");
  ASSERT_EQ(events.size(), 1u);
  DynamicInformationMap sent;
  ASSERT_TRUE(json::readInto(events[0].payload, sent, json::Mode::Strict));
  // The map is optional because a null document decodes too, so a successful read alone does not
  // prove that there are records.
  ASSERT_TRUE(sent.has_value());
  ASSERT_TRUE(sent->count("default"));
  const auto& banners = sent->at("default").Banners;
  ASSERT_TRUE(banners.has_value());
  ASSERT_FALSE(banners->empty());
  // Every banner image the document names lies beside it.
  for (const auto& banner : *banners) {
    // The demo document names a fixed host, not this test's server. Cutting the prefix off leaves
    // the image's path relative to the folder.
    const std::string prefix = "http://127.0.0.1:18480/ob202307/webfile/launcher/";
    ASSERT_EQ(banner.Img.rfind(prefix, 0), 0u) << banner.Img;
    EXPECT_TRUE(fs::exists(folder / banner.Img.substr(prefix.size()))) << banner.Img;
  }
  // Dated by the day it is written: none ahead of today, the newest a few days old at most.
  const std::time_t now = std::time(nullptr);
  auto day = [](std::time_t at) {
    // Ten characters for the date and one for the terminating zero.
    char text[11];
    std::strftime(text, sizeof text, "%Y-%m-%d", std::localtime(&at));
    return std::string(text);
  };
  const std::string today = day(now), weekAgo = day(now - 7 * 24 * 3600);
  for (const auto& [lang, record] : *sent) {
    // An empty text sorts before every date, so a language whose lists are all empty fails the
    // check against weekAgo.
    std::string newest;
    for (const auto* list : {&record.Announcements, &record.Activities, &record.News}) {
      ASSERT_TRUE(list->has_value()) << lang;
      for (const auto& notice : **list) {
        const std::string date = notice.Time.substr(0, 10);
        // Dates written as year, month, day sort as text in the order of time, so comparing
        // strings is enough.
        EXPECT_LE(date, today) << lang << " " << notice.Title;
        newest = std::max(newest, date);
      }
    }
    EXPECT_GE(newest, weekAgo) << lang;
  }
}

// ---------------------------------------------------------------- change log

struct ChangeLogTest : ::testing::Test {
  TempDir dir;
  TestApp make(bool mainland, const std::string& lang) {
    auto t = makeTestApp(
        dir, testConfig(mainland ? R"({"isMainland":true})" : R"({"isMainland":false})"));
    // Set after the start, so it replaces the language the app worked out for itself.
    t.app->SetLanguage(lang);
    return t;
  }
};

TEST_F(ChangeLogTest, TheMainlandEditionAlwaysShowsTheMainlandTexts) {
  for (const char* lang : {"zh_CN", "de_DE", "en_US", "xx"}) {
    auto t = make(true, lang);
    const auto logs = t.app->GetChangeLogs();
    ASSERT_TRUE(logs.has_value());
    ASSERT_EQ(logs->size(), 3u);
    EXPECT_EQ((*logs)[0].Ver, "1.1.73");
    EXPECT_EQ((*logs)[0].Date, "2023-08-04");
    EXPECT_EQ((*logs)[1].Ver, "1.1.52");
    EXPECT_EQ((*logs)[1].Date, "2023-07-19");
    EXPECT_EQ((*logs)[2].Ver, "1.1.49");
    EXPECT_EQ((*logs)[2].Date, "2023-07-15");
    std::vector<ChangeLog> raw;
    ASSERT_TRUE(json::readInto(builtinChangeLogText(), raw, json::Mode::Strict));
    // The raw log is read separately to show which entry was chosen: the mainland one, even for
    // de_DE, which has a text of its own, and for xx, which has none.
    EXPECT_EQ((*logs)[0].Content, raw[0].Changes["mainland"].Content);
  }
}

TEST_F(ChangeLogTest, OtherEditionsChooseTheExactLanguageElseDefault) {
  // The language is looked up exactly, case included: de_DE finds its own text dated 04.08.2023,
  // while DE_de falls back to default, dated 2023-08-04. The word mainland is a key like the
  // others here.
  struct Case {
    const char* lang;
    const char* date;
    const char* key;
  } cases[] = {
      {"de_DE", "04.08.2023", "de_DE"},       {"en_US", "04/08/2023", "en_US"},
      {"ja_JP", "2023-08-04", "ja_JP"},       {"fr_FR", "04/08/2023", "fr_FR"},
      {"xx_YY", "2023-08-04", "default"},     {"DE_de", "2023-08-04", "default"},
      {"mainland", "2023-08-04", "mainland"},
  };
  std::vector<ChangeLog> raw;
  ASSERT_TRUE(json::readInto(builtinChangeLogText(), raw, json::Mode::Strict));
  for (const auto& c : cases) {
    SCOPED_TRACE(c.lang);
    auto t = make(false, c.lang);
    const auto logs = t.app->GetChangeLogs();
    ASSERT_TRUE(logs.has_value());
    ASSERT_EQ(logs->size(), 3u);
    EXPECT_EQ((*logs)[0].Date, c.date);
    // The dates cannot settle the choice, since default, ja_JP and mainland share one form; the
    // content is compared with the expected key's entry for all three versions.
    for (size_t i = 0; i < 3; ++i) EXPECT_EQ((*logs)[i].Content, raw[i].Changes[c.key].Content);
  }
}

TEST_F(ChangeLogTest, TheBuiltInLogHasEveryTextInItsOwnDateForm) {
  std::vector<ChangeLog> raw;
  ASSERT_TRUE(json::readInto(builtinChangeLogText(), raw, json::Mode::Strict));
  ASSERT_EQ(raw.size(), 3u);
  const std::regex iso(R"(\d{4}-\d{2}-\d{2})"), slashes(R"(\d{2}/\d{2}/\d{4})"),
      points(R"(\d{2}\.\d{2}\.\d{4})");
  const std::map<std::string, const std::regex*> form = {
      {"default", &iso},   {"mainland", &iso},  {"zh_CN", &iso},     {"zh_TW", &iso},
      {"ja_JP", &iso},     {"ko_KR", &iso},     {"en_US", &slashes}, {"es_ES", &slashes},
      {"fr_FR", &slashes}, {"th_TH", &slashes}, {"id_ID", &slashes}, {"de_DE", &points}};
  for (const auto& entry : raw) {
    SCOPED_TRACE(entry.Ver);
    // Twelve entries here and the presence of each of the twelve keys below together mean that
    // there is no further key.
    EXPECT_EQ(entry.Changes.size(), 12u);
    for (const auto& [key, re] : form) {
      SCOPED_TRACE(key);
      ASSERT_TRUE(entry.Changes.count(key));
      // regex_match needs the whole text to fit, so anything before or after the date fails.
      EXPECT_TRUE(std::regex_match(entry.Changes.at(key).Date, *re));
      EXPECT_FALSE(entry.Changes.at(key).Content.empty());
    }
  }
  // The newest entry has two numbered points, on two lines.
  for (const auto& [key, text] : raw[0].Changes)
    EXPECT_TRUE(text.Content.starts_with("1.") && text.Content.find("\n2.") != std::string::npos)
        << key;
}

TEST_F(ChangeLogTest, ABrokenLogAnswersNullAndMissingTextsAreEmpty) {
  auto t = make(false, "de_DE");
  // In turn: empty, cut off, an object where a list is expected, and a list whose element is not
  // an object.
  for (const char* broken : {"", "[{\"ver\":", "{\"ver\":\"1\"}", "[1]"}) {
    SCOPED_TRACE(broken);
    const auto logs = t.app->changeLogsFrom(broken);
    EXPECT_FALSE(logs.has_value());
    EXPECT_EQ(json::write(logs), "null");
  }
  // The same app read all four broken texts, so each one left exactly one line.
  EXPECT_EQ(t.logger->lines().size(), 4u);
  EXPECT_EQ(t.logger->lines()[0].rfind("GetChangeLogs failed ", 0), 0u);

  // Neither entry has de_DE or default. The version survives with empty texts, and en_US is not
  // used as a substitute.
  const auto logs = t.app->changeLogsFrom(
      R"([{"ver":"2","changes":{"en_US":{"date":"x","content":"y"}}},{"ver":"1"}])");
  ASSERT_TRUE(logs.has_value());
  EXPECT_EQ(json::write(logs),
            R"([{"ver":"2","date":"","content":""},{"ver":"1","date":"","content":""}])");
}

TEST(ChangeLogProcess, TheRealLauncherAnswersTheBuiltInLog) {
  TempDir dir;
  LauncherProcess launcher(dir);
  // The call below needs the launcher's address, so the process must have announced it first.
  ASSERT_TRUE(launcher.waitForUrl());
  const std::string answer = launcher.call("GetChangeLogs");
  // The test build is the mainland edition.
  EXPECT_NE(answer.find(R"("result":[{"ver":"1.1.73","date":"2023-08-04","content":"1.)"),
            std::string::npos)
      << answer;
  EXPECT_NE(answer.find(R"({"ver":"1.1.49","date":"2023-07-15")"), std::string::npos) << answer;
}

}  // namespace
}  // namespace vm::test
