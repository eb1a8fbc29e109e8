// A Windows game on Linux: told apart from a native one by its header, started through the
// compatibility runner with the arguments and working folder unchanged, and failing as a game
// that cannot start when there is no runner. The last cases run the real Windows stand-in
// (tests/support/windows/game_exe.c) under wine.
#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdlib>
#include <memory>
#include <optional>

#include "launcher/utils/compat_runner.h"
#include "tests/support/test_app.h"
#include "tests/support/test_support.h"

namespace vm::test {
namespace {

// The smallest file that reads as a Windows program: "MZ", the PE offset at 0x3C, "PE\0\0".
std::string peHeader(uint32_t offset = 0x40, std::string_view signature = {"PE\0\0", 4}) {
  std::string bytes(offset, '\0');
  bytes[0] = 'M';
  bytes[1] = 'Z';
  for (int i = 0; i < 4; ++i) bytes[0x3C + i] = static_cast<char>((offset >> (8 * i)) & 0xFF);
  return bytes + std::string(signature) + std::string(20, '\0');
}

// Sets an environment variable for one scope and puts back what was there.
class ScopedEnv {
 public:
  ScopedEnv(const char* name, std::optional<std::string> value) : name_(name) {
    if (const char* old = std::getenv(name)) old_ = old;
    set(value);
  }
  ~ScopedEnv() { set(old_); }
  ScopedEnv(const ScopedEnv&) = delete;
  ScopedEnv& operator=(const ScopedEnv&) = delete;

 private:
  void set(const std::optional<std::string>& value) {
    if (value)
      ::setenv(name_, value->c_str(), 1);
    else
      ::unsetenv(name_);
  }
  const char* name_;
  std::optional<std::string> old_;
};

// Runs in a folder of the test's for one scope: the game inherits the launcher's folder.
class ScopedWorkingFolder {
 public:
  explicit ScopedWorkingFolder(const fs::path& folder) : old_(fs::current_path()) {
    fs::current_path(folder);
  }
  ~ScopedWorkingFolder() { fs::current_path(old_); }
  ScopedWorkingFolder(const ScopedWorkingFolder&) = delete;
  ScopedWorkingFolder& operator=(const ScopedWorkingFolder&) = delete;

 private:
  fs::path old_;
};

TEST(WindowsProgram, IsToldByItsHeaderNotItsName) {
  TempDir dir;
  const struct {
    const char* label;
    std::string content;
    bool windows;
  } cases[] = {
      {"MZ and PE", peHeader(), true},
      {"PE header further on", peHeader(0x200), true},
      {"PE offset past the end", peHeader().substr(0, 0x40), false},
      {"another signature at the offset", peHeader(0x40, {"PE\0\1", 4}), false},
      {"NE program", peHeader(0x40, {"NE\0\0", 4}), false},
      {"no MZ", "XY" + peHeader().substr(2), false},
      {"ELF program",
       std::string("\x7F"
                   "ELF\x02\x01\x01",
                   7) +
           std::string(120, '\0'),
       false},
      {"script", "#!/bin/sh\nexit 0\n", false},
      {"only MZ", "MZ", false},
      {"empty", "", false},
  };
  for (const auto& c : cases) {
    for (const char* name : {"Game.exe", "game"}) {
      writeFile(dir / name, c.content);
      EXPECT_EQ(compat::isWindowsProgram((dir / name).string()), c.windows)
          << c.label << " as " << name;
    }
  }
  EXPECT_FALSE(compat::isWindowsProgram((dir / "missing.exe").string()));
  EXPECT_FALSE(compat::isWindowsProgram(dir.str()));  // a folder
  if (std::string(WINDOWS_GAME_EXE).empty()) return;
  EXPECT_TRUE(compat::isWindowsProgram(WINDOWS_GAME_EXE));
  EXPECT_FALSE(compat::isWindowsProgram(LAUNCHER_EXE));
}

TEST(CompatRunner, ComesFromTheSettingOrFromPath) {
  TempDir dir;
  writeProgram(dir / "bin1/wine", "#!/bin/sh\n");
  writeProgram(dir / "bin2/wine", "#!/bin/sh\n");
  writeProgram(dir / "bin2/proton-run", "#!/bin/sh\n");
  writeFile(dir / "plain/wine", "#!/bin/sh\n");  // not executable
  fs::create_directories(dir / "cwd/rel");
  writeProgram(dir / "cwd/rel/wine", "#!/bin/sh\n");
  ScopedWorkingFolder cwd(dir / "cwd");
  const std::string bin1 = (dir / "bin1").string(), bin2 = (dir / "bin2").string(),
                    plain = (dir / "plain").string();
  const struct {
    const char* label;
    std::string configured;
    std::string searchPath;
    std::string found;  // empty: the error below
    std::string error;
  } cases[] = {
      {"first wine on PATH", "", bin1 + ":" + bin2, bin1 + "/wine", ""},
      {"not executable, skipped", "", plain + ":" + bin2, bin2 + "/wine", ""},
      {"relative and empty entries skipped", "", "rel::" + bin2, bin2 + "/wine", ""},
      {"no wine on PATH", "", plain + ":rel", "", "wine not found on PATH"},
      {"empty PATH", "", "", "", "wine not found on PATH"},
      {"configured name on PATH", "proton-run", bin1 + ":" + bin2, bin2 + "/proton-run", ""},
      {"configured name not on PATH", "proton-run", bin1, "", "proton-run not found on PATH"},
      {"configured path", bin1 + "/wine", bin2, bin1 + "/wine", ""},
      {"configured path missing", bin1 + "/nothing", bin2, "", bin1 + "/nothing not found"},
      {"configured path not executable", plain + "/wine", bin2, "", plain + "/wine not found"},
  };
  for (const auto& c : cases) {
    const auto runner = compat::findRunner(c.configured, c.searchPath);
    if (c.found.empty()) {
      ASSERT_FALSE(runner) << c.label << ": " << *runner;
      EXPECT_EQ(runner.error().message, c.error) << c.label;
    } else {
      ASSERT_TRUE(runner) << c.label << ": " << runner.error().message;
      EXPECT_EQ(*runner, c.found) << c.label;
    }
  }
}

// The App in a temporary folder, its protection service stop a no-op.
class QuietServicePlatform : public TestPlatform {
 public:
  using TestPlatform::TestPlatform;
  std::vector<std::string> serviceStopCommand(const std::string&) override { return {"/bin/true"}; }
};

struct WindowsGameFixture : ::testing::Test {
  TempDir dir;
  TestApp t;
  fs::path data = dir / "my games" / "data";  // spaces in every path the game receives
  fs::path exe = data / "game" / "Game" / "Binaries" / "Win64" / "Game.exe";
  fs::path work = dir / "work folder";

  void makeApp(const std::string& runner, std::vector<std::string> args = {}) {
    AppServices services;
    services.platform = std::make_shared<QuietServicePlatform>((dir / "launcher").string());
    t = makeTestApp(dir, testConfig(), services, std::move(args));
    ASSERT_TRUE(t.app);
    AppTestPeer::settings(*t.app).compatibilityRunner = runner;
    fs::create_directories(data);
    AppTestPeer::preference(*t.app).setDataPath(data.string());
    fs::create_directories(work);
    t.shell->showWindow();
  }

  // What the game receives after its own path.
  std::vector<std::string> gameArguments(const std::vector<std::string>& extra) const {
    std::vector<std::string> argv{"-FeatureLevelES31", "-ChannelID=tamblin",
                                  "-userdir=\"" + (data / "game").string() + "\""};
    argv.insert(argv.end(), extra.begin(), extra.end());
    return argv;
  }

  void expectStartedAndShownAgain() const {
    EXPECT_FALSE(t.app->GameRunCheck());
    EXPECT_FALSE(t.app->runState.AppHide.load());
    EXPECT_EQ(t.shell->hides(), 1);
    EXPECT_EQ(t.shell->shows(), 2);
    EXPECT_TRUE(t.shell->visible());
  }
};

// Arguments that a command line could break: spaces, quotes, backslashes.
const std::vector<std::string> kAwkwardArgs = {"two words",     "-x=\"q\"", "a\\\"b",
                                               "back\\slash\\", "",         "tab\there"};

TEST_F(WindowsGameFixture, AWindowsGameStartsThroughTheRunnerAndANativeOneDirectly) {
  // The runner records its arguments and working folder and exits with the game's code.
  const fs::path record = dir / "runner-record";
  const fs::path runner = dir / "bin" / "run windows";
  writeProgram(runner,
               "#!/bin/sh\n{ pwd -P; for a in \"$@\"; do printf '%s\\n' \"$a\"; done; } > '" +
                   record.string() + "'\nexit 4\n");
  makeApp(runner.string(), kAwkwardArgs);
  ScopedWorkingFolder cwd(work);

  writeProgram(exe, peHeader());
  t.app->StartGame();
  std::vector<std::string> expected{fs::current_path().string(), exe.string()};
  for (const auto& a : gameArguments(kAwkwardArgs)) expected.push_back(a);
  EXPECT_EQ(readLines(record), expected);
  EXPECT_EQ(t.logger->lines(),
            (std::vector<std::string>{"StartGame compatibility runner " + runner.string(),
                                      "StartGame exit status 4"}));
  expectStartedAndShownAgain();

  // A native game with the same name is started by itself, never through the runner.
  fs::remove(record);
  const fs::path nativeRecord = dir / "native-record";
  writeProgram(exe, "#!/bin/sh\nprintf '%s\\n' \"$0\" > '" + nativeRecord.string() + "'\n");
  t.logger = std::make_shared<MemoryLogger>();
  AppTestPeer::services(*t.app).logger = t.logger;
  t.app->StartGame();
  EXPECT_EQ(readLines(nativeRecord), std::vector<std::string>{exe.string()});
  EXPECT_FALSE(fs::exists(record));
  EXPECT_EQ(t.logger->lines(), std::vector<std::string>{});
}

TEST_F(WindowsGameFixture, WithoutARunnerTheStartFailsAsForAGameThatCannotStart) {
  const fs::path noWine = dir / "bin-without-wine";
  writeProgram(noWine / "true", "#!/bin/sh\n");
  const struct {
    const char* label;
    std::string configured;
    std::string reason;
  } cases[] = {
      {"no wine on PATH, none configured", "", "wine not found on PATH"},
      {"the configured runner is missing", (dir / "gone/wine").string(),
       (dir / "gone/wine").string() + " not found"},
  };
  ScopedEnv path("PATH", noWine.string());
  for (const auto& c : cases) {
    SCOPED_TRACE(c.label);
    makeApp(c.configured);
    writeProgram(exe, peHeader());
    t.app->StartGame();
    EXPECT_EQ(
        t.logger->lines(),
        std::vector<std::string>{"StartGame fork/exec " + exe.string() +
                                 ": a Windows program and no compatibility runner: " + c.reason});
    expectStartedAndShownAgain();
  }
}

// The real Windows stand-in under wine. Its prefix lives in a temporary folder made once for
// the suite: the first start creates it, which takes several seconds.
class WineGame : public WindowsGameFixture {
 public:
  static void SetUpTestSuite() {
    if (std::string(WINDOWS_GAME_EXE).empty()) return;
    const char* searchPath = std::getenv("PATH");
    if (!compat::findRunner("", searchPath ? searchPath : "")) return;
    prefix_ = new TempDir;
    env_.emplace_back(new ScopedEnv("WINEPREFIX", prefix_->str()));
    env_.emplace_back(new ScopedEnv("WINEDEBUG", "-all"));
    // No offer to install wine's .NET and HTML engines into the new prefix.
    env_.emplace_back(new ScopedEnv("WINEDLLOVERRIDES", "mscoree,mshtml="));
  }
  static void TearDownTestSuite() {
    if (!prefix_) return;
    // The prefix's server outlives the game for a few seconds; it goes before its folder.
    const char* searchPath = std::getenv("PATH");
    if (auto server = compat::findRunner("wineserver", searchPath ? searchPath : ""))
      (void)Platform().runAndWait({*server, "-k"});
    env_.clear();
    delete prefix_;
    prefix_ = nullptr;
  }

 protected:
  void SetUp() override {
    if (std::string(WINDOWS_GAME_EXE).empty())
      GTEST_SKIP() << "no x86_64-w64-mingw32-gcc at build time: no Windows game to start";
    if (!prefix_) GTEST_SKIP() << "wine is not on PATH";
  }

  static inline TempDir* prefix_ = nullptr;
  static inline std::vector<std::unique_ptr<ScopedEnv>> env_;
};

TEST_F(WineGame, ArgumentsAndWorkingFolderReachTheGameUnchanged) {
  const fs::path record = dir / "game record";
  const struct {
    const char* label;
    int code;
    std::vector<std::string> logTail;  // after the runner's line
  } cases[] = {
      {"ends well", 0, {}},
      {"ends with a code", 7, {"StartGame exit status 7"}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.label);
    std::vector<std::string> extra = kAwkwardArgs;
    extra.push_back("-record=" + record.string());
    extra.push_back("-exit=" + std::to_string(c.code));
    makeApp("", extra);
    fs::create_directories(exe.parent_path());
    fs::copy_file(WINDOWS_GAME_EXE, exe, fs::copy_options::overwrite_existing);
    fs::remove(record);
    ScopedWorkingFolder cwd(work);

    t.app->StartGame();

    const auto lines = t.logger->lines();
    ASSERT_FALSE(lines.empty());
    EXPECT_TRUE(lines[0].starts_with("StartGame compatibility runner /")) << lines[0];
    EXPECT_TRUE(lines[0].ends_with("/wine")) << lines[0];
    EXPECT_EQ(std::vector<std::string>(lines.begin() + 1, lines.end()), c.logTail);
    expectStartedAndShownAgain();

    // argv[0] as the game sees it (its own drive path), its arguments, its working folder in
    // both forms, then the program's file and the folder as the system names them.
    const auto got = readLines(record);
    const auto args = gameArguments(extra);
    ASSERT_EQ(got.size(), args.size() + 4) << readFile(record);
    EXPECT_TRUE(got[0].ends_with("\\Game.exe")) << got[0];
    EXPECT_EQ(std::vector<std::string>(got.begin() + 1, got.begin() + 1 + args.size()), args);
    EXPECT_TRUE(got[args.size() + 1].starts_with("cwd=")) << got[args.size() + 1];
    EXPECT_EQ(got[args.size() + 2], "unix-program=" + fs::canonical(exe).string());
    EXPECT_EQ(got[args.size() + 3], "unix-cwd=" + fs::current_path().string());
  }
}

}  // namespace
}  // namespace vm::test
