#pragma once
// An App built in-process for tests: its executable folder is a temporary folder, its shell a
// recording fake, its log kept in memory.
#include <condition_variable>
#include <deque>
#include <memory>
#include <mutex>
#include <string>
#include <utility>
#include <vector>

#include "app_test_peer.h"
#include "launcher/app/app.h"
#include "test_support.h"

namespace vm::test {

// The executable seems to live in a folder of the test's choosing.
class TestPlatform : public Platform {
 public:
  explicit TestPlatform(std::string exeFile) : exe_(std::move(exeFile)) {}
  Result<std::string> executablePath() override { return exe_; }

 private:
  std::string exe_;
};

// Records what the backend asks of the shell; the folder picker answers what the test queued.
class FakeShell : public shell::ShellContext {
 public:
  void showWindow() override;
  void hideWindow() override;
  void reloadPage() override;
  void emit(std::string_view name, std::string payloadJson) override;
  Result<std::string> pickFolder(const std::string& title, const std::string& startFolder) override;

  struct Event {
    std::string name;
    std::string payload;
  };
  std::vector<Event> events(std::string_view name = {}) const;
  int shows() const;
  int hides() const;
  int reloads() const;
  bool visible() const;
  void queuePickerAnswer(Result<std::string> answer);
  std::vector<std::string> pickerTitles() const;
  std::vector<std::string> pickerStartFolders() const;
  // Waits until an event of that name arrived; false after the limit.
  bool waitForEvent(std::string_view name, std::chrono::milliseconds limit);

 private:
  mutable std::mutex mu_;
  std::condition_variable cv_;
  std::vector<Event> events_;
  int shows_ = 0, hides_ = 0, reloads_ = 0;
  bool visible_ = false;
  std::deque<Result<std::string>> picker_;
  std::vector<std::string> titles_;
  std::vector<std::string> startFolders_;
};

// The test configuration with some keys replaced: {"gameUpdateCDN": [...]} merged over it.
std::string testConfig(const std::string& overridesJson = "{}");

struct TestApp {
  std::unique_ptr<App> app;
  std::shared_ptr<MemoryLogger> logger;
  std::shared_ptr<FakeShell> shell;
};

// NewApp in `dir` with the given configuration text; the fake shell is stored as the context.
// A test may pass its own services (a platform derived from TestPlatform, a clock).
TestApp makeTestApp(const TempDir& dir, const std::string& configJson = testConfig(),
                    AppServices services = {}, std::vector<std::string> args = {});

}  // namespace vm::test
