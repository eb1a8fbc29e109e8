#pragma once
// The stand-in WebView2 runtime (tests/support/windows/webview2/) as the WebView2 shell's cases
// use it: its control folder, the stand-in loader beside the launcher, the launcher's
// environment for the WebView2 shell, and the line to the stand-in's port.
#include <simdjson.h>

#include <chrono>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "test_support.h"

namespace vm::test {

// A version at or above the launcher's minimum.
inline constexpr char kCurrentRuntime[] = "120.0.2210.91";
inline constexpr char kPageStart[] = "https://vellmarch.launcher/index.html";

using Json = simdjson::simdjson_result<simdjson::dom::element>;
// A member of an object, with a plain default when it is absent or of another type.
std::string_view textAt(Json object, std::string_view key);
int64_t numberAt(Json object, std::string_view key);  // -1 by default
bool flagAt(Json object, std::string_view key);

// One JSON line of the stand-in, parsed.
class StandInLine {
 public:
  explicit StandInLine(std::string text);
  const std::string& text() const { return text_; }
  bool parsed() const { return ok_; }
  // The value of the line's one member (`{"posted":VALUE}`).
  Json value(std::string_view kind) const;
  bool is(std::string_view kind) const;

 private:
  std::string text_;
  simdjson::dom::parser parser_;
  simdjson::dom::element root_;
  bool ok_ = false;
};
using Line = std::unique_ptr<StandInLine>;

class StandInRuntime {
 public:
  // A control folder below `dir` with `version` in version.txt (nullopt: no runtime), and the
  // stand-in loader copied beside the launcher that LauncherProcess starts from `dir`.
  explicit StandInRuntime(const TempDir& dir,
                          std::optional<std::string> version = std::string(kCurrentRuntime));
  ~StandInRuntime();
  StandInRuntime(const StandInRuntime&) = delete;
  StandInRuntime& operator=(const StandInRuntime&) = delete;

  const fs::path& folder() const { return folder_; }
  void setVersion(const std::optional<std::string>& version);
  // The launcher's environment: the WebView2 shell, this stand-in, and `more`.
  std::map<std::string, std::string> env(std::map<std::string, std::string> more = {}) const;

  std::vector<std::string> calls() const;  // calls.log
  // The first line of calls.log that begins with `prefix` ("" when there is none yet).
  std::string recorded(std::string_view prefix) const;

  // Connects to the stand-in's port once it has written it.
  bool connect(std::chrono::milliseconds limit = std::chrono::seconds(60));
  bool send(const std::string& command);
  // The first line not taken yet with the member `kind` for which `match` holds; waits up to
  // `limit` for it. nullptr when none came.
  Line next(std::string_view kind, const std::function<bool(const StandInLine&)>& match = {},
            std::chrono::milliseconds limit = std::chrono::seconds(30));
  // Waits for a navigation to the launcher's page that loaded.
  Line pageLoaded(std::chrono::milliseconds limit = std::chrono::seconds(60));
  Line state();
  // The page posts a bound call (or a page operation); the answer record the shell posted back.
  Line call(const std::string& method, const std::string& argsJson,
            std::chrono::milliseconds limit = std::chrono::seconds(30));
  // Posts the call without waiting; its id.
  int64_t post(const std::string& method, const std::string& argsJson,
               const std::string& source = "");
  // All lines so far, for a failure's message.
  std::string transcript() const;

 private:
  bool receive(std::chrono::milliseconds wait);

  fs::path folder_;
  uintptr_t socket_;  // SOCKET
  std::string pending_;
  std::vector<Line> lines_;
  std::vector<bool> taken_;
  int64_t nextId_ = 9000;
};

// Whether this session can make top-level windows (a display for wine).
bool windowsCanBeMade();

}  // namespace vm::test
