/*
 * Starts the application in a fresh temporary folder and checks what the start makes of the files
 * it finds there: preferences, debug overrides, extra game arguments and leftover temporaries.
 * Tests that need an input file write it before makeTestApp, because the app takes it in while it
 * is being built. The results are then read through the getters, AppTestPeer or the folder itself.
 * Neither the start nor the setters write the preference file, so tests of its saved form first
 * call shutdown or savePreferences.
 */
#include <gtest/gtest.h>

#include <optional>

#include "launcher/base/file.h"
#include "test_app.h"

namespace vm::test {
namespace {

// Answers the language query with a fixed result, which may be an error, so the outcome does not
// depend on the machine the test runs on.
class FixedLanguages : public TestPlatform {
 public:
  FixedLanguages(std::string exe, Result<std::vector<std::string>> langs)
      : TestPlatform(std::move(exe)), langs_(std::move(langs)) {}
  Result<std::vector<std::string>> preferredLanguages() override { return langs_; }

 private:
  Result<std::vector<std::string>> langs_;
};

AppServices withLanguages(const TempDir& dir, Result<std::vector<std::string>> langs) {
  AppServices s;
  // The executable is placed inside dir because the app takes its own folder from this path; files
  // written to dir are then the ones it finds.
  s.platform =
      std::make_shared<FixedLanguages>((dir / "vellmarch-launcher").string(), std::move(langs));
  return s;
}

TEST(NewApp, DefaultsWithoutFilesAndTheFirstSaveWritesAllKeys) {
  TempDir dir;
  auto t = makeTestApp(dir);
  ASSERT_TRUE(t.app);
  EXPECT_EQ(AppTestPeer::exePath(*t.app), dir.str());
  const Preference p = t.app->GetPreference();
  EXPECT_EQ(p.DataPath, (dir / "data").string());
  EXPECT_TRUE(fs::is_directory(dir / "data"));
  EXPECT_EQ(p.Lang, "zh_CN");  // the test build is the mainland edition
  EXPECT_FALSE(p.EnableSpeedLimit);
  EXPECT_EQ(p.MaxDownloadSpeed, 1024);
  // The start has made the data folder but no preference file, so the file compared below can only
  // come from shutdown.
  EXPECT_FALSE(fs::exists(dir / "preference.json"));
  t.app->shutdown(*t.shell);
  // Comparing the whole text also fixes the key order and the compact form. The path goes through
  // jsonText because it may hold characters that JSON escapes.
  EXPECT_EQ(readFile(dir / "preference.json"),
            "{\"dataPath\":" + jsonText((dir / "data").string()) +
                ",\"lang\":\"zh_CN\",\"enableSpeedLimit\":false,\"maxDownloadSpeed\":1024}");
}

TEST(NewApp, PreferenceFileIsAppliedKeyByKey) {
  struct Case {
    std::string file;
    std::string lang;
    bool limit;
    int64_t speed;
  };
  // Keys match whatever their case, and a speed of 0 is kept rather than replaced by 1024. A
  // wrongly typed value costs only its own key, but a file that is not a JSON object costs
  // everything: the truncated row names de_DE in full and still gives zh_CN. The last row puts 2
  // << 20 = 2,097,152 spaces before a valid object, so only its size can be the reason for the
  // defaults.
  const Case cases[] = {
      {R"({"lang":"ko_KR"})", "ko_KR", false, 1024},
      {R"({"LANG":"ja_JP","maxdownloadspeed":0,"enableSpeedLimit":true})", "ja_JP", true, 0},
      {R"({"lang":"","maxDownloadSpeed":"fast"})", "zh_CN", false, 1024},  // "" is recomputed
      {R"({"lang":"de_DE",)", "zh_CN", false, 1024},                       // not JSON: defaults
      {"\xff\xfe garbage", "zh_CN", false, 1024},
      {"[]", "zh_CN", false, 1024},
      {std::string(2 << 20, ' ') + R"({"lang":"fr_FR"})", "zh_CN", false, 1024},  // huge
  };
  for (const auto& c : cases) {
    TempDir dir;
    writeFile(dir / "preference.json", c.file);
    auto t = makeTestApp(dir);
    ASSERT_TRUE(t.app);
    const Preference p = t.app->GetPreference();
    // The cut to 60 characters keeps the huge row from flooding a failure message.
    EXPECT_EQ(p.Lang, c.lang) << c.file.substr(0, 60);
    EXPECT_EQ(p.EnableSpeedLimit, c.limit) << c.file.substr(0, 60);
    EXPECT_EQ(p.MaxDownloadSpeed, c.speed) << c.file.substr(0, 60);
    EXPECT_EQ(readFile(dir / "preference.json"), c.file);  // never rewritten before shutdown
  }
}

TEST(NewApp, UnusableDataPathFallsBackToDataBesideTheExecutable) {
  TempDir dir;
  // A plain file in the place of a parent folder makes creation fail for every user, root
  // included, which removing permissions would not.
  writeFile(dir / "blocker", "a file, so no folder can be made below it");
  writeFile(dir / "preference.json",
            R"({"dataPath":)" + jsonText((dir / "blocker" / "games").string()) + "}");
  auto t = makeTestApp(dir);
  ASSERT_TRUE(t.app);
  EXPECT_EQ(t.app->GetPreference().DataPath, (dir / "data").string());
  (void)t.app->savePreferences();
  // The fallback replaces the configured path in the saved file too, not just in memory.
  EXPECT_NE(readFile(dir / "preference.json").find(jsonText((dir / "data").string())),
            std::string::npos);
}

TEST(NewApp, MissingFoldersOfTheDataPathAreCreated) {
  TempDir dir;
  const auto wanted = dir / "a" / "b" / "c";
  writeFile(dir / "preference.json", R"({"dataPath":)" + jsonText(wanted.string()) + "}");
  auto t = makeTestApp(dir);
  EXPECT_EQ(t.app->GetPreference().DataPath, wanted.string());
  EXPECT_TRUE(fs::is_directory(wanted));
}

// Temporaries of the atomic writes that a killed launcher left are removed at the next start.
TEST(NewApp, AtomicWritesLeaveNoTemporary) {
  TempDir dir;
  // The app would make this folder itself, but the stale manifest temporary has to lie in it
  // before the start.
  fs::create_directories(dir / "data");
  writeFile(dir / "preference.json.tmp-4242", "{}");
  writeFile(dir / "data/manifest.json.tmp-4243", "{}");
  auto t = makeTestApp(dir);
  ASSERT_TRUE(t.app);
  EXPECT_FALSE(fs::exists(dir / "preference.json.tmp-4242"));
  EXPECT_FALSE(fs::exists(dir / "data/manifest.json.tmp-4243"));
  // Both files must really be written before the checks for temporaries at the end; without a
  // write those checks would pass for no reason.
  ASSERT_TRUE(AppTestPeer::gameUpdate(*t.app).saveManifest(false));
  t.app->shutdown(*t.shell);
  EXPECT_NE(readFile(dir / "preference.json").find("\"dataPath\""), std::string::npos);
  EXPECT_NE(readFile(dir / "data/manifest.json").find("\"version\""), std::string::npos);
  EXPECT_FALSE(fs::exists(file::temporaryNameFor((dir / "preference.json").string())));
  EXPECT_FALSE(fs::exists(file::temporaryNameFor((dir / "data/manifest.json").string())));
}

TEST(NewApp, LanguageFromTheSystemInTheOverseasEdition) {
  struct Case {
    Result<std::vector<std::string>> langs;
    std::string want;
  };
  // The first language that has a translation wins: pt-BR has none, so the pair pt-BR, de-DE gives
  // de_DE, while th-TH is taken ahead of ko-KR. With no match, or with an error from the platform,
  // the result is en_US.
  const Case cases[] = {
      {std::vector<std::string>{"pt-BR"}, "en_US"},
      {std::vector<std::string>{"zh-HK"}, "zh_TW"},
      {std::vector<std::string>{"zh-CN"}, "zh_CN"},
      {std::vector<std::string>{"pt-BR", "de-DE"}, "de_DE"},
      {std::vector<std::string>{"th-TH", "ko-KR"}, "th_TH"},
      {makeError("no languages"), "en_US"},
  };
  for (const auto& c : cases) {
    TempDir dir;
    auto t = makeTestApp(dir, testConfig(R"({"isMainland":false})"), withLanguages(dir, c.langs));
    ASSERT_TRUE(t.app);
    EXPECT_EQ(t.app->GetPreference().Lang, c.want);
  }
  // The mainland edition ignores the system's languages.
  TempDir dir;
  auto t = makeTestApp(dir, testConfig(), withLanguages(dir, std::vector<std::string>{"de-DE"}));
  EXPECT_EQ(t.app->GetPreference().Lang, "zh_CN");
}

TEST(NewApp, ExtraGameArgumentsAreFilteredAndGetTheGclid) {
  struct Case {
    std::vector<std::string> args;
    std::optional<std::string> gclid;  // file content, absent = no file
    std::vector<std::string> want;
  };
  // The argument filter is case-sensitive: -channelid=42 goes, -ChannelID=42 stays. The gclid
  // loses everything from its last dot on, so abc.def.ghi becomes abc.def and "a.b\n" becomes a;
  // without a dot the text is used whole, even with its line break.
  const Case cases[] = {
      {{"-channelid=42", "-windowed"}, std::nullopt, {"-windowed"}},
      {{"-ChannelID=42", "-FeatureLevelES31", "x-FeatreLevelES31y"},
       std::nullopt,
       {"-ChannelID=42", "-FeatureLevelES31"}},
      {{}, std::string("abc.def.ghi"), {"-gclid=abc.def"}},
      {{"-a"}, std::string("abc"), {"-a", "-gclid=abc"}},
      {{}, std::string(""), {"-gclid="}},
      {{}, std::string("line\n"), {"-gclid=line\n"}},
      {{}, std::string("a.b\n"), {"-gclid=a"}},
  };
  for (const auto& c : cases) {
    TempDir dir;
    // No file and an empty file differ: the first adds no argument, the second adds a bare
    // -gclid=.
    if (c.gclid) writeFile(dir / "gclid", *c.gclid);
    auto t = makeTestApp(dir, testConfig(), {}, c.args);
    ASSERT_TRUE(t.app);
    EXPECT_EQ(AppTestPeer::extendArgs(*t.app), c.want);
  }
  // A gclid that cannot be read still gives the argument, empty.
  TempDir dir;
  // A folder under that name exists but cannot be read as a file, which forces the read error.
  fs::create_directories(dir / "gclid");
  auto t = makeTestApp(dir);
  EXPECT_EQ(AppTestPeer::extendArgs(*t.app), std::vector<std::string>{"-gclid="});
}

TEST(NewApp, DebugFileOverridesTheConfigurationButNeverTheVersion) {
  TempDir dir;
  writeFile(
      dir / "debug.json",
      R"({"appVersion":"9.9.9","ENABLEAPPUPDATE":false,"gameUpdateCDN":["http://127.0.0.1:1/"],"sdk":7})");
  auto t = makeTestApp(dir);
  const Config c = t.app->GetConfig();
  EXPECT_EQ(c.AppVersion, "1.1.73");
  EXPECT_FALSE(c.EnableAppUpdate);
  EXPECT_EQ(c.GameUpdateCDN, std::vector<std::string>{"http://127.0.0.1:1/"});
  EXPECT_EQ(c.SDKChannel, "tamblin");  // wrongly typed: skipped

  // Without enableDebug the file is not read.
  TempDir other;
  // The value is well typed and would be accepted, so only the switched-off enableDebug can keep
  // it out.
  writeFile(other / "debug.json", R"({"sdk":"quillet"})");
  auto u = makeTestApp(other, testConfig(R"({"enableDebug":false})"));
  EXPECT_EQ(u.app->GetConfig().SDKChannel, "tamblin");
}

TEST(NewApp, BrokenBuiltInConfigurationIsAStartFailure) {
  TempDir dir;
  AppServices s;
  // Kept in a variable of its own because a failed start leaves no app through which the log could
  // be reached.
  auto logger = std::make_shared<MemoryLogger>();
  s.logger = logger;
  s.platform = std::make_shared<TestPlatform>((dir / "vellmarch-launcher").string());
  NewAppInput in;
  in.configText = "{not json";
  EXPECT_FALSE(NewApp(s, in).ok());
  EXPECT_TRUE(logger->contains("NewApp read config"));
}

TEST(BuiltInConfiguration, IsCompactWithKeysInAlphabeticalOrder) {
  const std::string_view text = builtinConfigText();
  EXPECT_EQ(text.find_first_of(" \n\t"), std::string_view::npos);
  EXPECT_TRUE(text.starts_with("{\"appUpdateURL\":"));
  const char* keys[] = {"appUpdateURL",    "appVersion",  "dynamicInformationURL",
                        "enableAppUpdate", "enableDebug", "enableGameUpdate",
                        "gameUpdateCDN",   "isMainland",  "sdk"};
  // Zero works as the starting bound because the first key follows the opening brace, at position
  // 1. Each later key must then lie further on than the one before it.
  size_t last = 0;
  for (const char* k : keys) {
    const size_t at = text.find("\"" + std::string(k) + "\":");
    ASSERT_NE(at, std::string_view::npos) << k;
    EXPECT_GT(at, last) << k;
    last = at;
  }
}

TEST(Setters, GiveBackWhatTheyStoreAndWriteNothing) {
  TempDir dir;
  auto t = makeTestApp(dir);
  // The setters check nothing: an unknown language and a negative speed are stored and returned as
  // given.
  EXPECT_EQ(t.app->SetLanguage("any text at all"), "any text at all");
  EXPECT_EQ(t.app->SetMaxDownloadSpeed(0), 0);
  EXPECT_EQ(t.app->SetMaxDownloadSpeed(-5), -5);
  EXPECT_TRUE(t.app->SetEnableSpeedLimit(true));
  EXPECT_FALSE(fs::exists(dir / "preference.json"));
  const Preference p = t.app->GetPreference();
  EXPECT_EQ(p.Lang, "any text at all");
  EXPECT_EQ(p.MaxDownloadSpeed, -5);
  EXPECT_TRUE(p.EnableSpeedLimit);
}

}  // namespace
}  // namespace vm::test
