// The WebView2 shell's rules that need no runtime: which page file an address of the virtual
// host names, the answer to a request for it (the asset server's, Range included), and which
// runtime the window uses.
#include <gtest/gtest.h>

#include <algorithm>
#include <map>
#include <sstream>

#include "launcher/base/path.h"
#include "launcher/shell/page_response.h"
#include "launcher/shell/webview2/page_address.h"
#include "launcher/shell/webview2/runtime_choice.h"
#include "tests/support/test_support.h"

namespace vm::shell::webview2 {
namespace {

using test::TempDir;
using test::writeFile;
namespace fs = std::filesystem;

TEST(WebView2PageAddress, NamesTheFileOfTheOwnOriginOnly) {
  struct Case {
    const char* uri;
    std::optional<std::string> path;
  } cases[] = {
      {"https://vellmarch.launcher/index.html", "/index.html"},
      {"https://vellmarch.launcher/", "/"},
      {"https://vellmarch.launcher", "/"},
      {"https://VELLMARCH.launcher/assets/a.js?v=3#top", "/assets/a.js"},
      {"https://vellmarch.launcher/media/intro%20movie.mp4", "/media/intro movie.mp4"},
      {"https://vellmarch.launcher/a%2", std::nullopt},
      {"https://vellmarch.launcher/a%zz", std::nullopt},
      {"https://vellmarch.launcher/a%00.html", std::nullopt},
      {"http://vellmarch.launcher/index.html", std::nullopt},
      {"https://vellmarch.launcher.evil.example/index.html", std::nullopt},
      {"https://x@vellmarch.launcher/index.html", std::nullopt},
      {"https://evil.example/https://vellmarch.launcher/", std::nullopt},
      {"about:blank", std::nullopt},
  };
  for (const auto& c : cases) EXPECT_EQ(pagePathOf(c.uri), c.path) << c.uri;
}

class PageRequests : public ::testing::Test {
 protected:
  PageFiles files = [this](std::string_view path) -> const PageFile* {
    auto it = table.find(std::string(path));
    return it == table.end() ? nullptr : &it->second;
  };
  std::map<std::string, PageFile> table = {
      {"/index.html", {"/index.html", "<html>0123456789</html>"}},
      {"/intro.mp4", {"/intro.mp4", "abcdefghij"}},
  };

  static std::string header(const PageResponse& r, const std::string& name) {
    for (const auto& [n, v] : r.headers)
      if (n == name) return v;
    return "(none)";
  }
};

TEST_F(PageRequests, RangesAnswerAsTheAssetServerDoes) {
  struct Case {
    const char* range;  // nullptr: no Range header
    int status;
    const char* body;
    const char* contentRange;
  } cases[] = {
      {nullptr, 200, "abcdefghij", "(none)"},       {"bytes=2-4", 206, "cde", "bytes 2-4/10"},
      {"bytes=7-", 206, "hij", "bytes 7-9/10"},     {"bytes=-3", 206, "hij", "bytes 7-9/10"},
      {"bytes=5-99", 206, "fghij", "bytes 5-9/10"}, {"bytes=10-", 416, "", "bytes */10"},
      {"bytes=x-y", 416, "", "bytes */10"},         {"bytes=0-1,4-5", 200, "abcdefghij", "(none)"},
  };
  for (const auto& c : cases) {
    const std::string range = c.range ? c.range : "";
    const PageResponse r =
        answerPageRequest(files, "GET", "/intro.mp4", c.range ? &range : nullptr);
    EXPECT_EQ(r.status, c.status) << range;
    EXPECT_EQ(r.body, c.body) << range;
    EXPECT_EQ(header(r, "Content-Range"), c.contentRange) << range;
    EXPECT_EQ(header(r, "Accept-Ranges"), "bytes") << range;
    EXPECT_EQ(r.contentType, c.status == 416 ? "" : "video/mp4") << range;
  }
}

TEST_F(PageRequests, RootIsTheIndexAndOtherRequestsAreRefused) {
  const PageResponse root = answerPageRequest(files, "GET", "/", nullptr);
  EXPECT_EQ(root.status, 200);
  EXPECT_EQ(root.body, "<html>0123456789</html>");
  EXPECT_EQ(root.contentType, "text/html; charset=utf-8");
  EXPECT_EQ(answerPageRequest(files, "HEAD", "/index.html", nullptr).status, 200);
  EXPECT_EQ(answerPageRequest(files, "GET", "/missing.js", nullptr).status, 404);
  const PageResponse post = answerPageRequest(files, "POST", "/index.html", nullptr);
  EXPECT_EQ(post.status, 405);
  EXPECT_EQ(header(post, "Allow"), "GET, HEAD");
  EXPECT_TRUE(post.body.empty());
}

// Versions compared part by part as numbers, as the loader compares them.
int compareVersions(const std::string& a, const std::string& b) {
  std::istringstream x(a), y(b);
  for (int i = 0; i < 4; ++i) {
    long p = 0, q = 0;
    char dot;
    x >> p;
    y >> q;
    if (p != q) return p < q ? -1 : 1;
    x >> dot;
    y >> dot;
  }
  return 0;
}

TEST(WebView2RuntimeChoice, FixedFolderFirstThenTheInstalledRuntimeOfTheMinimumVersion) {
  struct Case {
    const char* name;
    bool folder;                   // a folder "webview2" beside the executable
    bool browser;                  // msedgewebview2.exe in it
    const char* fixedVersion;      // what the fixed folder answers ("" none)
    const char* installedVersion;  // what the system answers ("" none)
    RuntimeChoice::Kind kind;
  } cases[] = {
      {"fixed", true, true, "120.0.2210.91", "130.0.1.0", RuntimeChoice::Kind::Fixed},
      {"fixed without a runtime", true, true, "", "130.0.1.0", RuntimeChoice::Kind::FixedUnusable},
      {"fixed too old", true, true, "94.0.992.30", "130.0.1.0", RuntimeChoice::Kind::FixedUnusable},
      {"empty folder", true, false, "120.0.1.1", "94.0.992.31", RuntimeChoice::Kind::Installed},
      {"installed", false, false, "", "131.0.2903.40", RuntimeChoice::Kind::Installed},
      {"installed too old", false, false, "", "93.0.961.52", RuntimeChoice::Kind::Missing},
      {"none", false, false, "", "", RuntimeChoice::Kind::Missing},
  };
  for (const auto& c : cases) {
    TempDir exe;
    const std::string folder = path::join(exe.str(), "webview2");
    const std::string browser = path::join(folder, "msedgewebview2.exe");
    if (c.folder) fs::create_directories(path::fromUtf8(folder));
    if (c.browser) writeFile(path::fromUtf8(browser), "MZ");
    std::vector<std::string> asked;
    RuntimeProbe probe;
    probe.fileExists = [](const std::string& p) { return fs::is_regular_file(path::fromUtf8(p)); };
    probe.version = [&](const std::string* where) -> std::optional<std::string> {
      asked.push_back(where ? *where : "(installed)");
      const std::string v = where ? c.fixedVersion : c.installedVersion;
      if (v.empty()) return std::nullopt;
      return v;
    };
    probe.compare = &compareVersions;

    const RuntimeChoice choice = chooseRuntime(exe.str(), path::separator(), probe);
    EXPECT_EQ(choice.kind, c.kind) << c.name;
    // The fixed folder, once its browser is there, is the only runtime asked.
    EXPECT_EQ(asked, std::vector<std::string>{c.browser ? folder : "(installed)"}) << c.name;
    EXPECT_EQ(choice.browser, c.browser ? browser : "") << c.name;
    EXPECT_EQ(choice.folder, c.browser ? folder : "") << c.name;
  }
}

}  // namespace
}  // namespace vm::shell::webview2
