// What the launcher process offers the tests on every platform: its page address, bridge calls
// over HTTP, its error output.
#include <random>

#include "launcher/base/path.h"
#include "test_support.h"

namespace vm::test {

// Copies the binary only when the folder has none yet, so a second start in the same folder reuses
// the first copy.
fs::path installLauncher(const TempDir& dir) {
  const fs::path exe = dir.path() / fs::path(LAUNCHER_EXE).filename();
  if (!fs::exists(exe)) fs::copy_file(LAUNCHER_EXE, exe);
  fs::create_directories(dir / "runtime");
  // Replaces the whole mode, so group and others have no access whatever the umask had left.
  fs::permissions(dir / "runtime", fs::perms::owner_all);
  return exe;
}

fs::path LauncherProcess::prepare(const TempDir& dir) {
  // A random part in both names keeps a later start in the same folder from reading what an
  // earlier one left.
  stderrPath_ = (dir / ("stderr-" + std::to_string(std::random_device{}()) + ".log")).string();
  urlFile_ = path::toUtf8(dir / ("url-" + std::to_string(std::random_device{}())));
  return installLauncher(dir);
}

bool LauncherProcess::waitForUrl(std::chrono::milliseconds limit) {
  const auto end = std::chrono::steady_clock::now() + limit;
  while (std::chrono::steady_clock::now() < end) {
    std::string text = readFile(path::fromUtf8(urlFile_));
    // Without a newline the line may still be half written, so the loop reads the file again 20 ms
    // later.
    if (auto nl = text.find('\n'); nl != std::string::npos) {
      text.resize(nl);
      auto hash = text.find("/#token=");
      if (hash != std::string::npos) {
        base_ = text.substr(0, hash);
        // Skips the 8 characters of the marker: a line X/#token=abc gives the base X and the token
        // abc.
        token_ = text.substr(hash + 8);
        return true;
      }
    }
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
  }
  return false;
}

// Needs waitForUrl to have returned true, since that sets the base and the token. The method and
// arguments go into the JSON unescaped. An answer with an error status still returns its body; an
// empty string can mean that no answer came.
std::string LauncherProcess::call(const std::string& method, const std::string& argsJson) {
  httplib::Client client(base_);
  client.set_read_timeout(std::chrono::seconds(120));
  static int id = 0;
  const std::string body = "{\"id\":" + std::to_string(++id) + ",\"method\":\"" + method +
                           "\",\"args\":" + argsJson + "}";
  auto res = client.Post("/_bridge/call", {{"X-Bridge-Token", token_}}, body, "application/json");
  return res ? res->body : std::string();
}

std::string LauncherProcess::stderrText() const {
  return readFile(stderrPath_);
}

}  // namespace vm::test
