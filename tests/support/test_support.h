#pragma once
// What the tests share: temporary folders, loopback servers, and the real launcher started as
// a child process with its own folder, runtime folder and ports.
#include <httplib.h>

#include <chrono>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <map>
#include <memory>
#include <string>
#include <string_view>
#include <thread>
#include <vector>

// Windows has no signals; LauncherProcess::signal ends the process at once there.
#if defined(_WIN32) && !defined(SIGKILL)
#define SIGKILL 9
#endif

namespace vm::test {

namespace fs = std::filesystem;

// A fresh folder under the system temp folder, removed with its content at the end.
class TempDir {
 public:
  TempDir();
  ~TempDir();
  const fs::path& path() const { return path_; }
  std::string str() const { return path_.string(); }
  fs::path operator/(const std::string& name) const { return path_ / name; }

 private:
  fs::path path_;
};

void writeFile(const fs::path& path, std::string_view content);
std::string readFile(const fs::path& path);
// writeFile, then made executable (0755).
void writeProgram(const fs::path& path, std::string_view content);
// Hidden as the system hides a file or folder of a name beginning with '.': the name alone does
// it on POSIX systems, the hidden attribute on Windows.
void markHidden(const fs::path& entry);
// The file's lines without their line ends.
std::vector<std::string> readLines(const fs::path& path);

// Deterministic content of a given size.
inline std::string makeContent(size_t size, unsigned seed) {
  std::string s(size, '\0');
  uint32_t x = seed * 2654435761u + 1;
  for (auto& c : s) {
    x ^= x << 13;
    x ^= x >> 17;
    x ^= x << 5;
    c = static_cast<char>(x);
  }
  return s;
}

// An in-process HTTP server on 127.0.0.1 with a port of its own; routes are added before
// start(). Handlers can stall, drop or lie.
class LoopbackServer {
 public:
  LoopbackServer();
  ~LoopbackServer();
  httplib::Server& server() { return server_; }
  void start();
  int port() const { return port_; }
  std::string url(const std::string& path = "/") const;

 private:
  httplib::Server server_;
  std::thread thread_;
  int port_ = 0;
};

// A loopback port that nothing listens on now.
int freePort();

// `text` as a JSON string, quotes included (a Windows path's backslashes escaped).
std::string jsonText(std::string_view text);

// Polls `condition` until it holds; false when `limit` passed first.
bool waitFor(const std::function<bool()>& condition,
             std::chrono::milliseconds limit = std::chrono::seconds(10));

// The real launcher executable run from its own folder (a copy beside the test's files).
class LauncherProcess {
 public:
  // Runs dir/vellmarch-launcher (.exe on Windows); the working folder is `cwd` when given, else
  // dir.
  explicit LauncherProcess(const TempDir& dir, std::map<std::string, std::string> env = {},
                           std::vector<std::string> args = {}, std::string cwd = {});
  ~LauncherProcess();

  // Waits for the browser shell's URL file; false after the limit.
  bool waitForUrl(std::chrono::milliseconds limit = std::chrono::seconds(20));
  const std::string& baseUrl() const { return base_; }  // http://127.0.0.1:PORT
  const std::string& token() const { return token_; }

  // POST /_bridge/call with the token; returns the answer record text ("" when no answer).
  std::string call(const std::string& method, const std::string& argsJson = "[]");

  // Waits for the process to end; -1 when it did not end in time.
  int wait(std::chrono::milliseconds limit = std::chrono::seconds(20));
  std::string stderrText() const;
  // A POSIX signal; Windows has none, and there any signal ends the process at once (SIGKILL).
  void signal(int sig);
  int pid() const { return pid_; }

 private:
  // Installs the launcher in `dir` and names its error output and URL files; the executable.
  fs::path prepare(const TempDir& dir);

  int pid_ = -1;
  int exitCode_ = -1;
  std::string stderrPath_;
  std::string urlFile_;
  std::string base_;
  std::string token_;
  std::shared_ptr<void> native_;  // what the platform holds of the process (Windows: handles)
};

// A folder set up as the launcher expects: the executable copied in, an own runtime folder.
fs::path installLauncher(const TempDir& dir);

// ChangeDataDir through the launcher with its folder picker cancelled, the answer record: on
// Windows the system's dialog, cancelled once it has come up; elsewhere the browser shell asks
// the page, and with none listening the picker counts as cancelled.
std::string changeDataDirCancelled(LauncherProcess& launcher, const std::string& title);

}  // namespace vm::test
