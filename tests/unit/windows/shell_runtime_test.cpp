// The WebView2 runtime's settling before the window, on real folders: the loader by its full
// path, the fixed folder's browser, and what happens when no runtime can be used.
#include <gtest/gtest.h>
#include <windows.h>

#include "launcher/base/log.h"
#include "launcher/base/path.h"
#include "launcher/shell/webview2/windows/loader.h"
#include "launcher/shell/webview2/windows/runtime_setup.h"
#include "tests/support/test_support.h"

namespace vm::shell::webview2 {
namespace {

using test::TempDir;
using test::writeFile;
namespace fs = std::filesystem;

// Sets an environment variable for the test's life.
class ScopedEnv {
 public:
  ScopedEnv(const wchar_t* name, const wchar_t* value) : name_(name) {
    ::SetEnvironmentVariableW(name, value);
  }
  ~ScopedEnv() { ::SetEnvironmentVariableW(name_, nullptr); }

 private:
  const wchar_t* name_;
};

TEST(ShellRuntime, TheLoaderComesOnlyFromBesideTheExecutable) {
  TempDir exe;
  auto none = loadLoader(path::fromUtf8(exe.str()).wstring());
  ASSERT_FALSE(none);
  EXPECT_NE(none.error().message.find(path::join(exe.str(), "WebView2Loader.dll")),
            std::string::npos)
      << none.error().message;
  // A file of that name that is no DLL is no loader either.
  writeFile(exe / "WebView2Loader.dll", "not a library");
  EXPECT_FALSE(loadLoader(path::fromUtf8(exe.str()).wstring()));
}

TEST(ShellRuntime, WithoutALoaderNoRuntimeAnswersAndOnlyABrowserFileSelectsTheFixedFolder) {
  TempDir exe;
  const RuntimeProbe probe = probeWith(nullptr);
  fs::create_directories(exe / "webview2" / "msedgewebview2.exe");  // a folder of that name
  RuntimeChoice choice = chooseRuntime(exe.str(), '\\', probe);
  EXPECT_EQ(choice.kind, RuntimeChoice::Kind::Missing);
  EXPECT_EQ(choice.browser, "");
  fs::remove(exe / "webview2" / "msedgewebview2.exe");
  writeFile(exe / "webview2" / "msedgewebview2.exe", "MZ");
  choice = chooseRuntime(exe.str(), '\\', probe);
  EXPECT_EQ(choice.kind, RuntimeChoice::Kind::FixedUnusable);
  EXPECT_EQ(choice.browser, exe.str() + "\\webview2\\msedgewebview2.exe");
}

TEST(ShellRuntime, AnUnusableFixedFolderFailsWithoutAskingAndNamesItsBrowser) {
  TempDir exe;
  writeFile(exe / "webview2" / "msedgewebview2.exe", "MZ");
  MemoryLogger log;
  // Were the player asked, the answer would install: the fixed folder must not ask at all.
  ScopedEnv answer(L"VELLMARCH_TEST_MESSAGE_BOX", L"ok");
  auto ready = prepareRuntime(
      {exe.str(), "Vellmarch", true, [&log](std::string_view line) { log.write(line); }});
  ASSERT_FALSE(ready);
  EXPECT_NE(ready.error().message.find(exe.str() + "\\webview2"), std::string::npos)
      << ready.error().message;
  EXPECT_TRUE(log.contains("Use fixed version of webview2 runtime " + exe.str() +
                           "\\webview2\\msedgewebview2.exe"));
  EXPECT_TRUE(log.contains("WebView2Loader.dll"));
}

TEST(ShellRuntime, NoRuntimeAndTheInstallDeclinedIsAStartError) {
  TempDir exe;
  fs::create_directories(exe / "webview2");  // no browser in it: changes nothing, logs nothing
  MemoryLogger log;
  ScopedEnv answer(L"VELLMARCH_TEST_MESSAGE_BOX", L"cancel");
  auto ready = prepareRuntime(
      {exe.str(), "Vellmarch", true, [&log](std::string_view line) { log.write(line); }});
  ASSERT_FALSE(ready);
  EXPECT_NE(ready.error().message.find("declined"), std::string::npos) << ready.error().message;
  EXPECT_FALSE(log.contains("Use fixed version"));
}

}  // namespace
}  // namespace vm::shell::webview2
