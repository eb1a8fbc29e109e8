// The WebView2 shell under wine against the stand-in runtime: the page served from the files the
// launcher carries, with their ranges, and the bridge over web messages.
#include <gtest/gtest.h>

#include "launcher/base/crc32.h"
#include "launcher/base/embedded.h"
#include "tests/unit/windows/webview2_run.h"

namespace vm::test {
namespace {

using namespace std::chrono_literals;

// The shell's answer to the page's request of `url`.
Line request(StandInRuntime& standin, const std::string& url, const std::string& range = "") {
  std::string command = R"({"request":)" + jsonText(url);
  if (!range.empty()) command += R"(,"range":)" + jsonText(range);
  standin.send(command + "}");
  return standin.next(
      "resource", [&](const StandInLine& l) { return textAt(l.value("resource"), "uri") == url; });
}

uint32_t crc(std::string_view bytes) {
  return crc32Update(0, bytes.data(), bytes.size());
}

TEST(WebView2, EveryFileOfThePageComesFromTheLaunchersOwnCopy) {
  SKIP_WITHOUT_WINDOWS();
  WebView2Run run;
  ASSERT_TRUE(run.startAndLoad());
  const auto files = embedded::pageFiles();
  ASSERT_FALSE(files.empty());
  for (const auto& file : files) {
    const auto answer = request(run.standin, "https://vellmarch.launcher" + std::string(file.path));
    ASSERT_TRUE(answer) << file.path << "\n" << run.standin.transcript();
    const auto r = answer->value("resource");
    EXPECT_EQ(numberAt(r, "status"), 200) << answer->text();
    EXPECT_EQ(numberAt(r, "length"), static_cast<int64_t>(file.data.size())) << file.path;
    EXPECT_EQ(numberAt(r, "crc32"), crc(file.data)) << file.path;
    EXPECT_FALSE(textAt(r["headers"], "content-type").empty()) << answer->text();
  }
  EXPECT_EQ(run.quit(), 0);
}

TEST(WebView2, RangesAndMissingFilesAreAnsweredAsTheAssetServerAnswersThem) {
  SKIP_WITHOUT_WINDOWS();
  WebView2Run run;
  ASSERT_TRUE(run.startAndLoad());
  // The largest file stands in for the movie, which the media stack asks for in ranges.
  const auto files = embedded::pageFiles();
  const auto* largest = &files.front();
  for (const auto& f : files)
    if (f.data.size() > largest->data.size()) largest = &f;
  ASSERT_GT(largest->data.size(), 20u);
  const std::string url = "https://vellmarch.launcher" + std::string(largest->path);
  const std::string size = std::to_string(largest->data.size());

  struct Case {
    std::string range;
    int64_t status;
    std::string contentRange;
    std::string_view body;
  } cases[] = {
      {"bytes=0-9", 206, "bytes 0-9/" + size, largest->data.substr(0, 10)},
      {"bytes=10-", 206, "bytes 10-" + std::to_string(largest->data.size() - 1) + "/" + size,
       largest->data.substr(10)},
      {"bytes=" + size + "-", 416, "bytes */" + size, {}},
  };
  for (const auto& c : cases) {
    const auto answer = request(run.standin, url, c.range);
    ASSERT_TRUE(answer) << c.range;
    const auto r = answer->value("resource");
    EXPECT_EQ(numberAt(r, "status"), c.status) << c.range << " " << answer->text();
    EXPECT_EQ(textAt(r["headers"], "content-range"), c.contentRange) << c.range;
    EXPECT_EQ(numberAt(r, "length"), static_cast<int64_t>(c.body.size())) << c.range;
    EXPECT_EQ(numberAt(r, "crc32"), crc(c.body)) << c.range;
  }

  const auto missing = request(run.standin, "https://vellmarch.launcher/no-such-file.js");
  ASSERT_TRUE(missing);
  EXPECT_EQ(numberAt(missing->value("resource"), "status"), 404) << missing->text();
  // Nothing of another origin reaches the shell's handler.
  const auto foreign = request(run.standin, "https://elsewhere.example/index.html");
  ASSERT_TRUE(foreign);
  bool filtered = true;
  ASSERT_EQ(foreign->value("resource")["filtered"].get(filtered), simdjson::SUCCESS);
  EXPECT_FALSE(filtered) << foreign->text();
  EXPECT_EQ(run.quit(), 0);
}

TEST(WebView2, TheBridgeAnswersThePagesCallsAndCarriesEventsOnlyForItsOwnOrigin) {
  SKIP_WITHOUT_WINDOWS();
  LoopbackServer notices;
  notices.server().Get("/info.json", [](const httplib::Request&, httplib::Response& res) {
    res.set_content(
        R"({"en_US":{"news":[{"title":"T","link":"https://x.example/","time":"2023-08-04"}]}})",
        "application/json");
  });
  notices.start();
  WebView2Run run;
  writeFile(run.dir / "debug.json",
            R"({"dynamicInformationURL":")" + notices.url("/info.json") + R"("})");
  ASSERT_TRUE(run.startAndLoad());

  const auto config = run.standin.call("GetConfig", "[]");
  ASSERT_TRUE(config) << run.standin.transcript();
  EXPECT_EQ(textAt(config->value("posted")["result"], "sdk"), "tamblin") << config->text();

  // The page load's domready starts the notice task, whose event reaches the page.
  const auto event = run.standin.next("posted", [](const StandInLine& l) {
    return textAt(l.value("posted"), "event") == "app-dynamic-information";
  });
  ASSERT_TRUE(event) << run.standin.transcript();
  EXPECT_EQ(textAt(event->value("posted")["data"]["en_US"]["news"].at(0), "title"), "T")
      << event->text();

  // A document of another origin is not heard; the launcher's own is, after it.
  const int64_t foreign = run.standin.post("GetPreference", "[]", "https://elsewhere.example/");
  const auto own = run.standin.call("GetPreference", "[]");
  ASSERT_TRUE(own);
  EXPECT_FALSE(run.standin.next(
      "posted",
      [foreign](const StandInLine& l) { return numberAt(l.value("posted"), "id") == foreign; },
      1s));
  EXPECT_EQ(run.quit(), 0);
}

}  // namespace
}  // namespace vm::test
