/*
 * Checks the way of a page's call through the launcher: the text is parsed, window operations go
 * to the window, other methods go to a handler, and the result or error is encoded as JSON. The
 * method table is tested on a test app in a temporary folder, the endpoint with a recording window
 * and a small handler in place of the app. Most answers are compared as whole text, so key order
 * and escaping count as well as values.
 */
#include <gtest/gtest.h>

#include <mutex>
#include <stdexcept>
#include <thread>

#include "launcher/app/bindings.h"
#include "launcher/shell/bridge_endpoint.h"
#include "launcher/shell/bridge_protocol.h"
#include "test_app.h"

namespace vm::test {
namespace {

TEST(MethodTable, ChecksArgumentsBeforeTheMethodRuns) {
  TempDir dir;
  auto t = makeTestApp(dir);
  auto table = makeBindings(*t.app);
  struct Case {
    const char* method;
    const char* args;
    bool ok;
    const char* json;  // result, or a fragment of the error
  };
  // The argument numbers in errors count from one: for PostHeronEvent three strings pass and the
  // [1] in fourth place is refused. Nothing is converted either, so "2048" in quotes is no number
  // and 0 is no boolean.
  const Case cases[] = {
      {"SetLanguage", R"(["de_DE"])", true, R"("de_DE")"},
      {"SetLanguage", "[null]", true, R"("")"},  // null gives the empty value
      {"SetLanguage", "[1]", false, "argument 1"},
      {"SetLanguage", "[]", false, "expected 1 arguments"},
      {"SetLanguage", R"(["a","b"])", false, "expected 1 arguments"},
      {"SetMaxDownloadSpeed", "[2048]", true, "2048"},
      {"SetMaxDownloadSpeed", "[1.5]", false, "argument 1"},
      {"SetMaxDownloadSpeed", R"(["2048"])", false, "argument 1"},
      {"SetEnableSpeedLimit", "[true]", true, "true"},
      {"SetEnableSpeedLimit", "[0]", false, "argument 1"},
      {"PostHeronEvent", R"(["a","b","c",[1]])", false, "argument 4"},
      {"CheckGameUpdate", R"(["yes"])", false, "argument 1"},
      {"GameRunCheck", "[]", true, "false"},
      {"ClearData", "[]", true, "null"},
      {"NoSuchMethod", "[]", false, "unknown method"},
      {"GetConfig", "{}", false, "array"},
  };
  // The cases run in order on one app, so the 2048 that was accepted has to outlast the refused
  // 1.5 and "2048" that follow it.
  for (const auto& c : cases) {
    const auto answer = table->call(c.method, c.args);
    EXPECT_EQ(answer.ok, c.ok) << c.method << c.args;
    if (c.ok) {
      EXPECT_EQ(answer.json, c.json) << c.method << c.args;
    } else {
      EXPECT_NE(answer.json.find(c.json), std::string::npos) << answer.json;
    }
  }
  // The failed calls changed nothing.
  EXPECT_EQ(t.app->GetPreference().MaxDownloadSpeed, 2048);
}

// Which methods are bound is held against the page's contract in contract_test.cpp.
TEST(MethodTable, AnswersWithTheRecordAsThePageReadsIt) {
  TempDir dir;
  auto t = makeTestApp(dir);
  auto table = makeBindings(*t.app);
  std::string dataPath;  // as JSON writes it: a Windows path's backslashes escaped
  for (const char c : (dir / "data").string())
    dataPath += c == '\\' ? std::string(2, c) : std::string(1, c);
  // No setter has run, so apart from the folder these are the values a new app starts with.
  EXPECT_EQ(table->call("GetPreference", "[]").json,
            R"({"dataPath":")" + dataPath +
                R"(","lang":"zh_CN","enableSpeedLimit":false,"maxDownloadSpeed":1024})");
}

TEST(BridgeProtocol, ParsesCallsAndRefusesMalformedOnes) {
  auto call = shell::parseCall(R"({"id":7,"method":"CheckGameUpdate","args":[true]})");
  ASSERT_TRUE(call.ok());
  EXPECT_EQ(call->idJson, "7");
  EXPECT_EQ(call->method, "CheckGameUpdate");
  EXPECT_EQ(call->argsJson, "[true]");
  // A call may leave args out and then counts as having none, while args of another kind than an
  // array are refused below.
  EXPECT_EQ(shell::parseCall(R"({"id":"a","method":"GetConfig"})")->argsJson, "[]");

  // In turn: empty text, no JSON, no object, no method, an empty method name, args that are an
  // object, and a method that is a number.
  for (const char* bad : {"", "not json", "[1]", R"({"id":1})", R"({"id":1,"method":""})",
                          R"({"id":1,"method":"X","args":{"a":1}})", R"({"id":1,"method":5})"}) {
    std::string id;
    EXPECT_FALSE(shell::parseCall(bad, &id).ok()) << bad;
  }
  std::string id;
  EXPECT_FALSE(shell::parseCall(std::string(shell::kMaxCallBytes + 1, ' '), &id).ok());
  // The id goes in as the JSON text it came as, 3 here and "x" with its quotes in the endpoint
  // test. The escaped angle brackets read as the same string once the page parses them.
  EXPECT_EQ(shell::encodeAnswer("3", {false, "bad <x>"}),
            R"({"id":3,"error":"bad \u003cx\u003e"})");
  EXPECT_EQ(shell::encodeEvent("game-check-progress", R"({"total":2,"verified":1})"),
            R"({"event":"game-check-progress","data":{"total":2,"verified":1}})");
}

TEST(BridgeProtocol, OnlyWebAddressesLeaveForTheBrowser) {
  for (const char* ok :
       {"https://vellmarch.example/news?id=1", "http://127.0.0.1:8080/", "HTTPS://A.B/"})
    EXPECT_TRUE(shell::isWebAddress(ok)) << ok;
  for (const char* bad :
       {"file:///etc/passwd", "javascript:alert(1)", "ftp://x/", "steam://run/1",
        "https:", "https://", "http://a b/", "", "/relative", "mailto:a@b.c", "http://x/\n--flag"})
    EXPECT_FALSE(shell::isWebAddress(bad)) << bad;
}

// Records what the page asked of its window; a "ready" that throws stands for a faulty hook.
class RecordedWindow : public shell::WindowOperations {
 public:
  void show() override { put("show"); }
  void hide() override { put("hide"); }
  void minimise() override { put("minimise"); }
  void setSize(int w, int h) override {
    put("size " + std::to_string(w) + "x" + std::to_string(h));
  }
  void setPosition(int x, int y) override {
    put("position " + std::to_string(x) + "," + std::to_string(y));
  }
  void quit() override { put("quit"); }
  void openURL(const std::string& url) override { put("open " + url); }
  void startDrag() override { put("drag"); }
  void domReady() override { throw std::runtime_error("hook failed"); }
  std::vector<std::string> done() {
    // Returns a copy made under the lock, so the caller can compare it while another thread still
    // records.
    std::lock_guard lock(mu_);
    return done_;
  }

 private:
  void put(std::string what) {
    std::lock_guard lock(mu_);
    done_.push_back(std::move(what));
  }
  std::mutex mu_;
  std::vector<std::string> done_;
};

// The two throwing methods differ in what can be reported: the runtime_error carries a text that
// reaches the answer, the int has none and leaves a bare "internal error".
shell::CallAnswer testHandler(std::string_view method, std::string_view args) {
  if (method == "Throws") throw std::runtime_error("boom");
  if (method == "ThrowsAnything") throw 42;
  if (method == "Echo") return {true, std::string(args)};
  return {false, "unknown method " + std::string(method)};
}

TEST(BridgeEndpoint, AnswersEveryMessageAndKeepsWhatIsThrownOffTheBridge) {
  RecordedWindow window;
  shell::BridgeEndpoint endpoint(window, testHandler);
  struct Case {
    const char* message;
    const char* answer;
  } cases[] = {
      {R"({"id":1,"method":"Shell.SetSize","args":[800,600]})", R"({"id":1,"result":null})"},
      {R"({"id":2,"method":"Shell.SetPosition","args":[-5,7]})", R"({"id":2,"result":null})"},
      {R"({"id":3,"method":"Shell.Show"})", R"({"id":3,"result":null})"},
      {R"({"id":4,"method":"Shell.OpenURL","args":["https://x.example/a"]})",
       R"({"id":4,"result":null})"},
      {R"({"id":5,"method":"Shell.OpenURL","args":["file:///etc/passwd"]})",
       R"({"id":5,"error":"only http and https addresses open"})"},
      {R"({"id":6,"method":"Shell.Minimise","args":[1]})",
       R"({"id":6,"error":"Shell.Minimise takes no arguments"})"},
      {R"({"id":7,"method":"Shell.Nope"})", R"({"id":7,"error":"unknown method Shell.Nope"})"},
      {R"({"id":8,"method":"Shell.DomReady"})",
       R"({"id":8,"error":"internal error: hook failed"})"},
      {R"({"id":9,"method":"Echo","args":[1,"a"]})", R"({"id":9,"result":[1,"a"]})"},
      {R"({"id":10,"method":"Throws"})", R"({"id":10,"error":"internal error: boom"})"},
      {R"({"id":"x","method":"ThrowsAnything"})", R"({"id":"x","error":"internal error"})"},
      {R"({"id":12,"method":"Nope"})", R"({"id":12,"error":"unknown method Nope"})"},
      {R"({"id":13,"method":"Echo","args":{"a":1}})",
       R"({"id":13,"error":"call arguments are not an array"})"},
  };
  for (const auto& c : cases) EXPECT_EQ(endpoint.answer(c.message), c.answer) << c.message;
  // rfind from position 0 only tests the beginning, so the parser's own details may follow. The id
  // is null because none could be read from the message.
  EXPECT_EQ(endpoint.answer("{{").rfind(R"({"id":null,"error":"call is not JSON)", 0), 0u);
  // Four entries for thirteen messages: the file address, Minimise with an argument and the
  // unknown Shell.Nope were refused before reaching the window, and domReady throws without
  // recording.
  EXPECT_EQ(window.done(), (std::vector<std::string>{"size 800x600", "position -5,7", "show",
                                                     "open https://x.example/a"}));
}

TEST(BridgeEndpoint, DispatchAnswersPageOperationsAtOnceAndCallsOnTasksOfTheirOwn) {
  RecordedWindow window;
  const auto caller = std::this_thread::get_id();
  std::mutex mu;
  std::vector<std::string> answers;
  // Atomic because the handler sets it from the threads that run the calls.
  std::atomic<bool> callOnCaller{false};
  shell::BridgeEndpoint endpoint(window, [&](std::string_view method, std::string_view args) {
    if (std::this_thread::get_id() == caller) callOnCaller = true;
    return testHandler(method, args);
  });
  const auto reply = [&](std::string answer) {
    std::lock_guard lock(mu);
    answers.push_back(std::move(answer));
  };
  // Both of these must be answered before dispatch returns, so the block below can check them, in
  // order, without waiting.
  endpoint.dispatch(R"({"id":1,"method":"Shell.Quit"})", reply);
  endpoint.dispatch("[1]", reply);
  {
    // The lock ends with this block; held any longer, it would keep the replies of the next calls
    // waiting.
    std::lock_guard lock(mu);
    EXPECT_EQ(answers,
              (std::vector<std::string>{R"({"id":1,"result":null})",
                                        R"({"id":null,"error":"call is not an object"})"}));
  }
  endpoint.dispatch(R"({"id":2,"method":"Echo","args":[true]})", reply);
  endpoint.dispatch(R"({"id":3,"method":"Throws"})", reply);
  // The handler and reply use this test's locals by reference, so the calls have to be over before
  // these are read or go out of scope.
  ASSERT_TRUE(endpoint.waitForCalls(std::chrono::steady_clock::now() + std::chrono::seconds(20)));
  EXPECT_FALSE(callOnCaller);
  std::lock_guard lock(mu);
  ASSERT_EQ(answers.size(), 4u);
  // The two calls may finish in either order, so their answers are sorted as text, id 2 before id
  // 3. The first two stay out of the sort, as their order was fixed.
  std::sort(answers.begin() + 2, answers.end());
  EXPECT_EQ(answers[2], R"({"id":2,"result":[true]})");
  EXPECT_EQ(answers[3], R"({"id":3,"error":"internal error: boom"})");
  EXPECT_EQ(window.done(), std::vector<std::string>{"quit"});
}

}  // namespace
}  // namespace vm::test
