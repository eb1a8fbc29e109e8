#include "launcher/main/quit_signals.h"

#include <gtest/gtest.h>
#include <windows.h>

#include <atomic>
#include <condition_variable>
#include <mutex>
#include <thread>

#include "wine.h"

namespace vm::test {
namespace {

class RecordingShell : public shell::Shell {
 public:
  Result<void> run(const shell::WindowOptions&, shell::PageFiles, shell::CallHandler,
                   shell::Hooks) override {
    return {};
  }
  void requestQuit() override {
    std::lock_guard lock(mu);
    quit = true;
    cv.notify_all();
  }
  std::mutex mu;
  std::condition_variable cv;
  bool quit = false;
};

TEST(WindowsQuitSignals, TheSessionsEndQuitsAndWaitsForTheLauncher) {
  RecordingShell shell;
  std::atomic<bool> answered{false};
  std::thread session;
  {
    QuitSignals signals(shell);
    const HWND window = ::FindWindowW(L"VellmarchLauncherSessionWatch", nullptr);
    if (!window && underWine())
      GTEST_SKIP() << "wine without a display makes no windows; run it under Xvfb";
    ASSERT_NE(window, nullptr);
    // The session may end.
    EXPECT_EQ(::SendMessageW(window, WM_QUERYENDSESSION, 0, 0), TRUE);
    // The system's last message before it ends the process: answered only once the launcher
    // has ended its work, which here is the listener's end.
    session = std::thread([&] {
      ::SendMessageW(window, WM_ENDSESSION, TRUE, 0);
      answered = true;
    });
    std::unique_lock lock(shell.mu);
    shell.cv.wait(lock, [&] { return shell.quit; });
    EXPECT_FALSE(answered);
  }
  session.join();
  EXPECT_TRUE(answered);
}

}  // namespace
}  // namespace vm::test
