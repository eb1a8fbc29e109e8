#include <gtest/gtest.h>

#include "launcher/app/bindings.h"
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
  EXPECT_EQ(table->call("GetPreference", "[]").json,
            R"({"dataPath":")" + (dir / "data").string() +
                R"(","lang":"zh_CN","enableSpeedLimit":false,"maxDownloadSpeed":1024})");
}

TEST(BridgeProtocol, ParsesCallsAndRefusesMalformedOnes) {
  auto call = shell::parseCall(R"({"id":7,"method":"CheckGameUpdate","args":[true]})");
  ASSERT_TRUE(call.ok());
  EXPECT_EQ(call->idJson, "7");
  EXPECT_EQ(call->method, "CheckGameUpdate");
  EXPECT_EQ(call->argsJson, "[true]");
  EXPECT_EQ(shell::parseCall(R"({"id":"a","method":"GetConfig"})")->argsJson, "[]");

  for (const char* bad : {"", "not json", "[1]", R"({"id":1})", R"({"id":1,"method":""})",
                          R"({"id":1,"method":"X","args":{"a":1}})", R"({"id":1,"method":5})"}) {
    std::string id;
    EXPECT_FALSE(shell::parseCall(bad, &id).ok()) << bad;
  }
  std::string id;
  EXPECT_FALSE(shell::parseCall(std::string(shell::kMaxCallBytes + 1, ' '), &id).ok());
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

}  // namespace
}  // namespace vm::test
