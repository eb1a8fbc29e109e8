// The desktop shell's checks that need no display: which addresses are the launcher's own
// page, how the page's window operations are decoded, and the page folder of test builds.
#include <gtest/gtest.h>

#include "launcher/main/page_folder.h"
#include "launcher/shell/page_operation.h"
#include "launcher/shell/page_origin.h"
#include "tests/support/test_support.h"

namespace vm::shell {
namespace {

TEST(PageOrigin, OnlyTheAssetServersOriginIsOwn) {
  const std::string own = "http://127.0.0.1:4321";
  struct Case {
    const char* uri;
    bool isOwn;
  } cases[] = {
      {"http://127.0.0.1:4321/", true},
      {"http://127.0.0.1:4321", true},
      {"http://127.0.0.1:4321/index.html?x=1#token", true},
      {"HTTP://127.0.0.1:4321/", true},
      {"http://127.0.0.1:43210/", false},
      {"http://127.0.0.1:432/", false},
      {"https://127.0.0.1:4321/", false},
      {"http://localhost:4321/", false},
      {"http://127.0.0.1:4321@evil.example/", false},
      {"http://127.0.0.1:4321.evil.example/", false},
      {"http://evil.example/http://127.0.0.1:4321/", false},
      {"file:///index.html", false},
      {"about:blank", false},
      {"", false},
      {"http://", false},
  };
  for (const auto& c : cases) EXPECT_EQ(isOwnAddress(c.uri, own), c.isOwn) << c.uri;
}

TEST(PageOperation, DecodesEveryOperationWithItsArguments) {
  using Kind = PageOperation::Kind;
  auto size = decodePageOperation("Shell.SetSize", "[1300,778]");
  ASSERT_TRUE(size);
  EXPECT_EQ(size->kind, Kind::SetSize);
  EXPECT_EQ(size->x, 1300);
  EXPECT_EQ(size->y, 778);
  auto pos = decodePageOperation("Shell.SetPosition", "[-20,5]");
  ASSERT_TRUE(pos);
  EXPECT_EQ(pos->x, -20);
  auto url = decodePageOperation("Shell.OpenURL", R"(["https://example.com/a?b=c"])");
  ASSERT_TRUE(url);
  EXPECT_EQ(url->url, "https://example.com/a?b=c");
  for (const char* m : {"Shell.Show", "Shell.Hide", "Shell.Minimise", "Shell.Quit",
                        "Shell.StartDrag", "Shell.DomReady"}) {
    EXPECT_TRUE(decodePageOperation(m, "[]")) << m;
  }
}

TEST(PageOperation, RefusesWrongNamesCountsTypesRangesAndSchemes) {
  struct Case {
    const char* method;
    const char* args;
  } cases[] = {
      {"Shell.Maximise", "[]"},
      {"Shell.show", "[]"},
      {"Shell.Show", "[1]"},
      {"Shell.Quit", "[null]"},
      {"Shell.SetSize", "[1300]"},
      {"Shell.SetSize", "[1300,778,1]"},
      {"Shell.SetSize", "[\"1300\",778]"},
      {"Shell.SetSize", "[1300.5,778]"},
      {"Shell.SetSize", "[0,778]"},
      {"Shell.SetSize", "[-1300,778]"},
      {"Shell.SetSize", "[4294968596,778]"},  // would wrap to 1300 in 32 bits
      {"Shell.SetPosition", "[40000,0]"},
      {"Shell.SetPosition", "[true,0]"},
      {"Shell.OpenURL", "[]"},
      {"Shell.OpenURL", "[1]"},
      {"Shell.OpenURL", R"(["https://a.example","https://b.example"])"},
      {"Shell.OpenURL", R"(["file:///etc/passwd"])"},
      {"Shell.OpenURL", R"x(["javascript:alert(1)"])x"},
      {"Shell.OpenURL", R"(["--help"])"},
      {"Shell.OpenURL", R"(["https://a.example/ x"])"},
  };
  for (const auto& c : cases)
    EXPECT_FALSE(decodePageOperation(c.method, c.args)) << c.method << " " << c.args;
}

TEST(PageFolder, ServesFilesBelowItsFolderOnly) {
  test::TempDir root;
  test::TempDir outside;
  test::writeFile(root / "index.html", "<p>page</p>");
  std::filesystem::create_directories(root / "assets");
  test::writeFile(root / "assets/a.js", "1");
  test::writeFile(outside / "secret", "no");
  auto files = pageFilesFromFolder(root.str());

  const PageFile* page = files("/index.html");
  ASSERT_NE(page, nullptr);
  EXPECT_EQ(page->data, "<p>page</p>");
  EXPECT_EQ(page->path, "/index.html");
  EXPECT_EQ(files("/index.html"), page);  // kept: the pointer stays valid for the run
  ASSERT_NE(files("/assets/a.js"), nullptr);
  EXPECT_EQ(files("/missing.html"), nullptr);
  const std::string climb = "/../" + outside.path().filename().string() + "/secret";
  for (const std::string& bad :
       {climb, std::string("/assets/../../secret"), std::string("assets/a.js"),
        std::string("/assets\\a.js"), std::string("/assets/./a.js"), std::string("/a\0b", 4)})
    EXPECT_EQ(files(bad), nullptr) << bad;
}

}  // namespace
}  // namespace vm::shell
