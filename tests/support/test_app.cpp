/*
 * Builds an App inside the test process around recording fakes. The fake shell stores what the
 * backend asks of it under one mutex, so a test can read the records while other threads add to
 * them, and its accessors hand out copies. makeTestApp puts the memory logger and a test platform
 * into the services, creates the App from the configuration text, then gives it the shell as its
 * context.
 */
#include "test_app.h"

#include <simdjson.h>

namespace vm::test {

void FakeShell::showWindow() {
  std::lock_guard lock(mu_);
  ++shows_;
  visible_ = true;
}
void FakeShell::hideWindow() {
  std::lock_guard lock(mu_);
  ++hides_;
  visible_ = false;
}
void FakeShell::reloadPage() {
  std::lock_guard lock(mu_);
  ++reloads_;
}
void FakeShell::emit(std::string_view name, std::string payloadJson) {
  std::lock_guard lock(mu_);
  events_.push_back({std::string(name), std::move(payloadJson)});
  cv_.notify_all();
}
// Answers are used up in the order they were queued. With none left the result is an empty string,
// not an error.
Result<std::string> FakeShell::pickFolder(const std::string& title,
                                          const std::string& startFolder) {
  std::lock_guard lock(mu_);
  titles_.push_back(title);
  startFolders_.push_back(startFolder);
  if (picker_.empty()) return std::string();
  auto answer = picker_.front();
  picker_.pop_front();
  return answer;
}
std::vector<FakeShell::Event> FakeShell::events(std::string_view name) const {
  std::lock_guard lock(mu_);
  std::vector<Event> out;
  for (const auto& e : events_)
    if (name.empty() || e.name == name) out.push_back(e);
  return out;
}
int FakeShell::shows() const {
  std::lock_guard lock(mu_);
  return shows_;
}
int FakeShell::hides() const {
  std::lock_guard lock(mu_);
  return hides_;
}
int FakeShell::reloads() const {
  std::lock_guard lock(mu_);
  return reloads_;
}
bool FakeShell::visible() const {
  std::lock_guard lock(mu_);
  return visible_;
}
void FakeShell::queuePickerAnswer(Result<std::string> answer) {
  std::lock_guard lock(mu_);
  picker_.push_back(std::move(answer));
}
std::vector<std::string> FakeShell::pickerTitles() const {
  std::lock_guard lock(mu_);
  return titles_;
}
std::vector<std::string> FakeShell::pickerStartFolders() const {
  std::lock_guard lock(mu_);
  return startFolders_;
}
// Looks through all events recorded so far, so one that came before the call counts at once, and a
// second event of the same name cannot be awaited this way.
bool FakeShell::waitForEvent(std::string_view name, std::chrono::milliseconds limit) {
  std::unique_lock lock(mu_);
  return cv_.wait_for(lock, limit, [&] {
    for (const auto& e : events_)
      if (e.name == name) return true;
    return false;
  });
}

std::string testConfig(const std::string& overridesJson) {
  // Start from the built-in test configuration and replace top-level keys textually through a
  // parse, so tests state only what they change.
  simdjson::dom::parser base, over;
  // The two documents need a parser each, since a simdjson parser's next parse invalidates the
  // document it returned before.
  simdjson::padded_string baseText{std::string(builtinConfigText())};
  simdjson::padded_string overText(overridesJson);
  simdjson::dom::object b = base.parse(baseText).get_object().value();
  simdjson::dom::object o = over.parse(overText).get_object().value();
  std::string out = "{";
  bool first = true;
  // The base configuration's keys drive the loop: a key found only in the overrides does not reach
  // the output. A replaced value is taken whole, so overriding one field of a nested object means
  // giving the entire object.
  for (auto [k, v] : b) {
    simdjson::dom::element replacement;
    const bool replaced = !o[k].get(replacement);
    out += first ? "" : ",";
    first = false;
    out += "\"" + std::string(k) + "\":" + simdjson::minify(replaced ? replacement : v);
  }
  out += "}";
  return out;
}

TestApp makeTestApp(const TempDir& dir, const std::string& configJson, AppServices services,
                    std::vector<std::string> args) {
  TestApp t;
  t.logger = std::make_shared<MemoryLogger>();
  t.shell = std::make_shared<FakeShell>();
  services.logger = t.logger;
  // A null platform fails the cast as well, so callers that pass no services get an executable
  // path inside dir.
  if (!std::dynamic_pointer_cast<TestPlatform>(services.platform))
    services.platform = std::make_shared<TestPlatform>((dir / "vellmarch-launcher").string());
  NewAppInput input;
  input.args = std::move(args);
  input.configText = configJson;
  auto made = NewApp(std::move(services), input);
  // When NewApp fails, app stays null but the logger and shell are still returned, so a test can
  // check the failure and read the log.
  if (!made) return t;
  t.app = std::move(*made);
  AppTestPeer::setContext(*t.app, t.shell.get());
  return t;
}

}  // namespace vm::test
