#include <gtest/gtest.h>

#include <ctime>
#include <fstream>
#include <regex>
#include <set>

#include "launcher/net/http_client.h"
#include "launcher/utils/hardware_address.h"
#include "tests/support/test_app.h"

namespace vm::test {
namespace {

// A clock stopped at a chosen instant.
class FixedClock : public Clock {
 public:
  // Time does not advance by itself, so the timestamp field can be compared with a literal string.
  explicit FixedClock(int64_t millis) : millis_(millis) {}
  int64_t nowMillis() override { return millis_; }

 private:
  int64_t millis_;
};

// The analytics service: records each post and answers with a chosen status.
struct AnalyticsService {
  // One request as it arrived, with the body kept raw so that its escaping can be checked.
  struct Post {
    std::string path, appIdParam, dfParam, body, userAgent, contentType;
  };
  LoopbackServer server;
  // Guards posts, which the server's threads append to while the test thread may read. The status
  // is atomic because a test changes it between requests while the server is running.
  std::mutex mu;
  std::vector<Post> posts;
  std::atomic<int> status{200};

  AnalyticsService() {
    // Matches every path, so a request to a wrong path is still recorded and shows up in the
    // comparison instead of as a bare 404.
    server.server().Post(".*", [this](const httplib::Request& req, httplib::Response& res) {
      std::lock_guard lock(mu);
      posts.push_back({req.path, req.get_param_value("appId"), req.get_param_value("df"), req.body,
                       req.get_header_value("User-Agent"), req.get_header_value("Content-Type")});
      res.status = status;
    });
    server.start();
  }
  // Expects exactly one post so far. With none it records the failure and returns an empty Post,
  // since back() on an empty vector is undefined and ASSERT cannot be used in a function that
  // returns a value.
  Post only() {
    std::lock_guard lock(mu);
    EXPECT_EQ(posts.size(), 1u);
    return posts.empty() ? Post{} : posts.back();
  }
};

// Keeps empty pieces: "a=1&&b=2" gives three, and an empty body gives one. A stray separator
// therefore changes the count that the tests compare.
std::vector<std::string> split(const std::string& body) {
  std::vector<std::string> out;
  size_t start = 0;
  for (;;) {
    const size_t amp = body.find('&', start);
    // At the last piece amp is npos, and the huge count that results is clamped by substr to the
    // end of the body.
    out.push_back(body.substr(start, amp - start));
    if (amp == std::string::npos) return out;
    start = amp + 1;
  }
}

// Cuts each piece at its first "=", so "x=a=b" maps x to "a=b". Values stay escaped, and a
// repeated name keeps only its last value.
std::map<std::string, std::string> fieldsOf(const std::string& body) {
  std::map<std::string, std::string> out;
  for (const auto& f : split(body)) {
    const size_t eq = f.find('=');
    out[f.substr(0, eq)] = eq == std::string::npos ? "" : f.substr(eq + 1);
  }
  return out;
}

struct TelemetryTest : ::testing::Test {
  TempDir dir;
  AnalyticsService mainland, international;
  // 2023-08-04 09:05:07.042 in the machine's own time zone.
  int64_t instant = [] {
    struct tm local {};
    // struct tm counts years from 1900 and months from zero, so 7 is August.
    local.tm_year = 2023 - 1900;
    local.tm_mon = 7;
    local.tm_mday = 4;
    local.tm_hour = 9;
    local.tm_min = 5;
    local.tm_sec = 7;
    // Lets mktime work out whether daylight saving applied, so the local hour stays 9 in any zone.
    local.tm_isdst = -1;
    return static_cast<int64_t>(std::mktime(&local)) * 1000 + 42;
  }();

  // Sets both addresses whichever region is chosen, so an event sent to the wrong service is
  // recorded there and the tests can see it.
  TestApp make(bool isMainland, std::vector<std::string> args = {}) {
    AppServices services;
    services.clock = std::make_shared<FixedClock>(instant);
    auto t = makeTestApp(
        dir, testConfig(isMainland ? R"({"isMainland":true})" : R"({"isMainland":false})"),
        services, std::move(args));
    auto& settings = AppTestPeer::settings(*t.app);
    settings.heronMainlandURL = mainland.server.url("");
    settings.heronInternationalURL = international.server.url("");
    return t;
  }
};

TEST_F(TelemetryTest, MainlandEventCarriesTheSixteenFields) {
  auto t = make(true);
  EXPECT_EQ(t.app->PostHeronEvent("launcher.connect", "open launcher", "0", {}), 200);
  const auto post = mainland.only();
  EXPECT_TRUE(international.posts.empty());
  EXPECT_EQ(post.path, "/bisdk/batchpush");
  EXPECT_EQ(post.dfParam, "form");
  EXPECT_EQ(post.appIdParam, "493068420");
  EXPECT_EQ(post.userAgent, http::kUserAgent);
  EXPECT_EQ(post.contentType, "application/json");

  const auto parts = split(post.body);
  // Counted both as pieces and as map entries: a repeated name would leave 16 pieces but fewer
  // entries.
  EXPECT_EQ(parts.size(), 16u);
  auto f = fieldsOf(post.body);
  EXPECT_EQ(f.size(), 16u);
  const std::map<std::string, std::string> expected = {
      {"datasource", "client"},
      {"msgVersion", "2.0"},
#ifdef _WIN32
      {"os", "windows"},
#else
      {"os", "linux"},
#endif
      {"appId", "493068420"},
      {"channel", "pc_tamblin"},
      {"timestamp", "2023-08-04+09%3A05%3A07.042"},
      {"msgType", "custom.event"},
      {"eventId", "launcher.connect"},
      {"eventDesc", "open+launcher"},
      {"eventVal", "0"},
      {"platform", "pc"},
      {"launcherversion", "1.1.73"},
      {"appVersion", "--"},
      {"launchArgs", ""},
  };
  for (const auto& [name, value] : expected) EXPECT_EQ(f[name], value) << name;
  // This field and deviceId depend on the machine, so they are compared with the platform's own
  // answers. With the fourteen above they make up the sixteen.
  EXPECT_EQ(f["osVersion"], http::queryEscape(AppTestPeer::services(*t.app).platform->osVersion()));
  EXPECT_TRUE(std::regex_match(f["osVersion"], std::regex(R"(\d+\.\d+\.\d+)")));
  EXPECT_EQ(f["deviceId"], AppTestPeer::services(*t.app).platform->macAddress());

  const std::string url = mainland.server.url("/bisdk/batchpush?df=form&appId=493068420");
  // Compares the whole log, so a success must write this one line and nothing more.
  EXPECT_EQ(t.logger->lines(), std::vector<std::string>{"PostHeronEvent " + url + " " + post.body});
}

TEST_F(TelemetryTest, InternationalEventGoesToItsOwnEndpoint) {
  auto t = make(false, {"a", "b"});
  EXPECT_EQ(t.app->PostHeronEvent("launcher.download_fail", "download fail", "0",
                                  {"fail_code=Tip_Error3", "x=a b"}),
            200);
  const auto post = international.only();
  EXPECT_TRUE(mainland.posts.empty());
  EXPECT_EQ(post.appIdParam, "832825404");
  auto f = fieldsOf(post.body);
  EXPECT_EQ(f["appId"], "832825404");
  EXPECT_EQ(f["launchArgs"], "a%2Cb");
  // Extras follow the fixed fields in the caller's order, unescaped.
  const auto parts = split(post.body);
  // Sixteen fixed fields and two extras, which therefore sit at indexes 16 and 17.
  ASSERT_EQ(parts.size(), 18u);
  EXPECT_EQ(parts[16], "fail_code=Tip_Error3");
  EXPECT_EQ(parts[17], "x=a b");
}

TEST_F(TelemetryTest, EverythingOutsideTheSafeSetIsEscaped) {
  auto t = make(true);
  // Left unescaped, the first value would end its field at "&" and start another named b. The "ü"
  // is two bytes in UTF-8, hence two escapes, and a space becomes "+".
  EXPECT_EQ(t.app->PostHeronEvent("a&b=c", "ü ~-_.", "<1>", {}), 200);
  auto f = fieldsOf(mainland.only().body);
  EXPECT_EQ(f.size(), 16u);  // an "&" in a value never splits a field
  EXPECT_EQ(f["eventId"], "a%26b%3Dc");
  EXPECT_EQ(f["eventDesc"], "%C3%BC+~-_.");
  EXPECT_EQ(f["eventVal"], "%3C1%3E");
}

TEST_F(TelemetryTest, AnyStatusIsTheAnswer) {
  auto t = make(true);
  for (int status : {404, 500, 204}) {
    mainland.status = status;
    EXPECT_EQ(t.app->PostHeronEvent("e", "d", "0", {}), status);
  }
  // Only the line written before each request.
  const auto lines = t.logger->lines();
  ASSERT_EQ(lines.size(), 3u);
  // Searching backwards from position 0 can match only at the start, so this is a prefix test. The
  // "http" in it tells a request line from a failure line.
  for (const auto& line : lines) EXPECT_EQ(line.rfind("PostHeronEvent http", 0), 0u) << line;
}

TEST_F(TelemetryTest, NoResponseAnswers500) {
  auto t = make(true);
  // Nothing is expected to listen on this port, so the connection fails. The caller gets 500, the
  // same number a service could send, and only the log line tells the two apart.
  AppTestPeer::settings(*t.app).heronMainlandURL = "http://127.0.0.1:" + std::to_string(freePort());
  EXPECT_EQ(t.app->PostHeronEvent("e", "d", "0", {}), 500);
  EXPECT_TRUE(t.logger->contains("PostHeronEvent request faild "));

  // A service that takes the request and never answers is given up after the header limit.
  LoopbackServer stalled;
  // Shared with the handler, which holds its own copy of the pointer. Setting it at the end of the
  // test lets the handler's loop finish.
  auto release = std::make_shared<std::atomic<bool>>(false);
  stalled.server().Post(".*", [release](const httplib::Request&, httplib::Response&) {
    while (!*release) std::this_thread::sleep_for(std::chrono::milliseconds(10));
  });
  stalled.start();
  AppTestPeer::settings(*t.app).heronMainlandURL = stalled.url("");
  // Shortened so that the test need not sit out the normal limit. The ten-second bound below
  // leaves ample room for a slow machine.
  AppTestPeer::remoteLimits(*t.app).headers = std::chrono::milliseconds(300);
  const auto start = std::chrono::steady_clock::now();
  EXPECT_EQ(t.app->PostHeronEvent("e", "d", "0", {}), 500);
  EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::seconds(10));
  *release = true;
  const auto lines = t.logger->lines();
  // Two requests, each with a line before it and a failure line after, so index 3 is the stalled
  // request's failure.
  ASSERT_EQ(lines.size(), 4u);
  EXPECT_EQ(lines[3].rfind("PostHeronEvent request faild ", 0), 0u) << lines[3];
  EXPECT_NE(lines[3].find("timeout"), std::string::npos) << lines[3];
}

TEST_F(TelemetryTest, AppVersionIsTheWorkingManifestsVersion) {
  auto t = make(true);
  GameManifest working;
  working.Version = "1.2.4.618";
  // Without a working manifest the field reads "--", as the mainland test shows.
  AppTestPeer::setWorkingManifest(*t.app, working, "--");
  EXPECT_EQ(t.app->PostHeronEvent("e", "d", "0", {}), 200);
  EXPECT_EQ(fieldsOf(mainland.only().body)["appVersion"], "1.2.4.618");
}

TEST(DeviceId, HardwareAddressFormat) {
  const uint8_t mac[] = {0x00, 0x1A, 0x2b, 0xff, 0x09, 0x10};
  // Two lower-case digits per byte with no separators, so 0x09 keeps its leading zero. An all-zero
  // or empty address gives an empty string.
  EXPECT_EQ(formatHardwareAddress(mac, 6), "001a2bff0910");
  const uint8_t zero[6] = {};
  EXPECT_EQ(formatHardwareAddress(zero, 6), "");
  EXPECT_EQ(formatHardwareAddress(mac, 0), "");
}

TEST(DeviceId, IsTheFirstAdapterWithAnAddress) {
  // The system's own answer, read another way: one of the adapters' addresses, or none.
  const std::string id = Platform().macAddress();
  std::set<std::string> known;
  std::error_code ec;
  fs::directory_iterator adapters("/sys/class/net", ec);
  if (ec) GTEST_SKIP() << "no adapter list to compare with";
  for (const auto& entry : adapters) {
    std::ifstream in(entry.path() / "address");
    std::string text, hex;
    std::getline(in, text);
    for (char c : text)
      if (c != ':') hex += c;
    // Drops adapters whose address is all zeros, as loopback's is, and those that gave no address.
    if (hex.find_first_not_of('0') != std::string::npos) known.insert(hex);
  }
  if (known.empty()) {
    EXPECT_EQ(id, "");
  } else {
    // Only membership is checked, because directory_iterator lists entries in no specified order.
    EXPECT_TRUE(known.count(id)) << id;
  }
}

TEST(TelemetryProcess, PostsThroughTheRealLauncher) {
  TempDir dir;
  AnalyticsService service;
  // Neither the usual 200 nor the 500 that stands for no response, so a result of 404 must have
  // come from this service.
  service.status = 404;
  installLauncher(dir);
  // Redirects only the mainland address, so the event arrives here only if the launcher runs as
  // mainland. The appId check below confirms it.
  writeFile(dir / "debug.json", R"({"heronMainlandURL":")" + service.server.url("") + "\"}");
  LauncherProcess launcher(dir, {}, {"-windowed", "-channelid=9"});
  ASSERT_TRUE(launcher.waitForUrl());
  const std::string answer =
      launcher.call("PostHeronEvent", R"(["launcher.connect","open launcher","0",["k=v"]])");
  EXPECT_NE(answer.find(R"("result":404)"), std::string::npos) << answer;
  const auto post = service.only();
  EXPECT_EQ(post.appIdParam, "493068420");
  auto f = fieldsOf(post.body);
  EXPECT_EQ(f["launchArgs"], "-windowed");  // the launcher's own channel argument is not passed
  EXPECT_EQ(f["k"], "v");
  EXPECT_EQ(f["eventDesc"], "open+launcher");
}

}  // namespace
}  // namespace vm::test
