// The browser shell's folder picker on Windows: the system's folder dialog, shown by the real
// launcher and answered from here as the user would answer it.
#include <gtest/gtest.h>
#include <windows.h>

#include <future>

#include "launcher/base/path.h"
#include "test_support.h"
#include "tests/support/windows/dialog_window.h"

namespace vm::test {
namespace {

TEST(BrowserShellPicker, ChangeDataDirAsksTheSystemsFolderDialog) {
  TempDir dir;
  LauncherProcess launcher(dir);
  ASSERT_TRUE(launcher.waitForUrl()) << launcher.stderrText();
  const auto changeDataDir = [&](const std::string& titleJson) {
    return std::async(std::launch::async,
                      [&, titleJson] { return launcher.call("ChangeDataDir", titleJson); });
  };

  auto cancelled = changeDataDir(R"(["Choose a folder"])");
  const HWND first = waitForDialog(static_cast<DWORD>(launcher.pid()), L"Choose a folder");
  ASSERT_NE(first, nullptr) << "no folder dialog came up";
  cancelDialog(first);
  EXPECT_NE(cancelled.get().find(R"("isSuccess":true,"isChanged":false)"), std::string::npos);

  const std::filesystem::path chosen = dir.path() / "elsewhere";
  std::filesystem::create_directories(chosen);
  auto moved = changeDataDir(R"(["Choose again"])");
  const HWND second = waitForDialog(static_cast<DWORD>(launcher.pid()), L"Choose again");
  ASSERT_NE(second, nullptr) << "no folder dialog came up";
  typePathAndConfirm(second, chosen.wstring());
  const std::string answer = moved.get();
  EXPECT_NE(answer.find(R"("isSuccess":true,"isChanged":true,"newPath":)" +
                        jsonText(path::toUtf8(chosen))),
            std::string::npos)
      << answer;

  launcher.call("Shell.Quit");
  EXPECT_EQ(launcher.wait(), 0);
}

}  // namespace
}  // namespace vm::test
