// Environment variables as Windows keeps them (UTF-16), read as the launcher's UTF-8 text.
#include "launcher/base/environment.h"

#include <gtest/gtest.h>
#include <windows.h>

#include "launcher/base/path.h"
#include "test_support.h"

namespace vm::test {
namespace {

// Sets a variable of this process for the test's life.
class ScopedVariable {
 public:
  ScopedVariable(const wchar_t* name, const wchar_t* value) : name_(name) {
    ::SetEnvironmentVariableW(name, value);
  }
  ~ScopedVariable() { ::SetEnvironmentVariableW(name_, nullptr); }

 private:
  const wchar_t* name_;
};

TEST(WindowsEnvironment, ValuesBeyondTheNarrowCodePageArriveWhole) {
  const std::wstring longValue = L"C:\\Ordner Ä ö 游戏\\" + std::wstring(300, L'x');
  const struct {
    const wchar_t* value;  // nullptr = not set
    std::optional<std::string> expected;
  } cases[] = {
      {L"C:\\Ordner Ä ö 游戏\\url", "C:\\Ordner Ä ö 游戏\\url"},
      {longValue.c_str(), path::toUtf8(longValue)},  // longer than the first read takes
      {L"", ""},
      {nullptr, std::nullopt},
  };
  for (const auto& c : cases) {
    const ScopedVariable variable(L"VELLMARCH_TEST_VALUE", c.value);
    EXPECT_EQ(environmentVariable("VELLMARCH_TEST_VALUE"), c.expected)
        << (c.value ? path::toUtf8(c.value) : "unset");
  }
}

TEST(WindowsEnvironment, TheLauncherWritesItsUrlFileUnderAFolderOfAnyName) {
  TempDir dir;
  const std::filesystem::path folder = dir.path() / path::fromUtf8("Ordner Ä ö 游戏");
  std::filesystem::create_directories(folder);
  LauncherProcess launcher(dir, {{"VELLMARCH_BROWSER_URL_FILE", path::toUtf8(folder / "url")}});
  ASSERT_TRUE(launcher.waitForUrl())
      << "exit " << launcher.wait(std::chrono::milliseconds(0)) << ": " << launcher.stderrText();
  EXPECT_NE(launcher.call("GetConfig").find(R"("result":{"appVersion":"1.1.73")"),
            std::string::npos);
  launcher.call("Shell.Quit");
  EXPECT_EQ(launcher.wait(), 0);
}

}  // namespace
}  // namespace vm::test
