// What the launcher process offers the tests on every platform: its page address, bridge calls
// over HTTP, its error output.
#include "test_support.h"

namespace vm::test {

bool LauncherProcess::waitForUrl(std::chrono::milliseconds limit) {
  const auto end = std::chrono::steady_clock::now() + limit;
  while (std::chrono::steady_clock::now() < end) {
    std::string text = readFile(urlFile_);
    if (auto nl = text.find('\n'); nl != std::string::npos) {
      text.resize(nl);
      auto hash = text.find("/#token=");
      if (hash != std::string::npos) {
        base_ = text.substr(0, hash);
        token_ = text.substr(hash + 8);
        return true;
      }
    }
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
  }
  return false;
}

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
