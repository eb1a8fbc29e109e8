#pragma once
// The real launcher in the WebView2 shell against the stand-in runtime: what the WebView2 cases
// share. Every case ends by checking that the shell called the runtime only on its UI thread
// and never after closing the controller.
#include <gtest/gtest.h>

#include <memory>

#include "test_support.h"
#include "windows/standin_runtime.h"

namespace vm::test {

struct WebView2Run {
  explicit WebView2Run(std::optional<std::string> version = std::string(kCurrentRuntime))
      : standin(dir, std::move(version)) {}
  ~WebView2Run() {
    for (const auto& line : standin.calls()) {
      EXPECT_EQ(line.find("RPC_E_WRONG_THREAD"), std::string::npos) << line;
      EXPECT_EQ(line.find("after Close"), std::string::npos) << line;
    }
  }

  void start(std::map<std::string, std::string> env = {}, std::vector<std::string> args = {}) {
    launcher = std::make_unique<LauncherProcess>(dir, standin.env(std::move(env)), std::move(args));
  }
  // Started, connected to the stand-in, the page loaded.
  ::testing::AssertionResult startAndLoad(std::map<std::string, std::string> env = {}) {
    start(std::move(env));
    if (!standin.connect())
      return ::testing::AssertionFailure() << "no stand-in port\n" << launcher->stderrText();
    if (!standin.pageLoaded())
      return ::testing::AssertionFailure() << "the page did not load\n"
                                           << standin.transcript() << launcher->stderrText();
    return ::testing::AssertionSuccess();
  }
  // The page quits; the launcher's exit code.
  int quit() {
    standin.post("Shell.Quit", "[]");
    return launcher->wait(std::chrono::seconds(30));
  }

  TempDir dir;
  StandInRuntime standin;
  std::unique_ptr<LauncherProcess> launcher;
};

#define SKIP_WITHOUT_WINDOWS() \
  if (!windowsCanBeMade())     \
  GTEST_SKIP() << "no display for windows: scripts/test-windows runs these under Xvfb"

}  // namespace vm::test
