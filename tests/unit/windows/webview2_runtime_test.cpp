// The WebView2 shell's runtime under wine against the stand-in: the fixed folder beside the
// executable, and a system with no runtime or too old a one, answered through the test's
// message box answer.
#include <gtest/gtest.h>

#include "tests/unit/windows/webview2_run.h"

namespace vm::test {
namespace {

using namespace std::chrono_literals;

// Compared whole with the recorded arguments in the fixed-folder case, so one more browser
// argument there fails that test too.
constexpr char kRendererArguments[] = "--disable-features=RendererCodeIntegrity";

// The options the shell created its environment with, from the stand-in's record.
Line environmentOptions(const StandInRuntime& standin) {
  // An empty record means the call was never made, and the caller gets a null pointer to test
  // before use.
  const std::string call = standin.recorded("CreateCoreWebView2EnvironmentWithOptions ");
  if (call.empty()) return nullptr;
  // What follows the first space is the call's JSON. Wrapping it gives it a name to be looked up
  // by: a record ending in {"a":1} becomes {"options":{"a":1}}, read with value("options").
  return std::make_unique<StandInLine>(R"({"options":)" + call.substr(call.find(' ') + 1) + "}");
}

// Looks for the embedded installer in the launcher's resources. The executable is mapped as data,
// so none of its code runs, and one that cannot be loaded counts as having no bootstrapper.
bool hasBootstrapper() {
  const HMODULE exe =
      ::LoadLibraryExW(fs::path(LAUNCHER_EXE).wstring().c_str(), nullptr, LOAD_LIBRARY_AS_DATAFILE);
  if (!exe) return false;
  const bool found = ::FindResourceW(exe, L"WEBVIEW2_BOOTSTRAPPER", MAKEINTRESOURCEW(10));
  ::FreeLibrary(exe);
  return found;
}

// Both runs keep the default system runtime, so the launcher can start even when its webview2
// folder is empty. What differs is whether that folder is passed on.
TEST(WebView2, AFixedRuntimeFolderIsLoggedAndGivenToTheRuntimeAnEmptyOneIsNot) {
  SKIP_WITHOUT_WINDOWS();
  for (const bool withBrowser : {true, false}) {
    SCOPED_TRACE(withBrowser ? "msedgewebview2.exe in webview2" : "an empty webview2 folder");
    WebView2Run run;
    const fs::path folder = run.dir / "webview2";
    fs::create_directories(folder);
    if (withBrowser) writeFile(folder / "msedgewebview2.exe", "");
    ASSERT_TRUE(run.startAndLoad());
    const auto options = environmentOptions(run.standin);
    ASSERT_TRUE(options && options->parsed()) << run.standin.recorded("CreateCore");
    const auto o = options->value("options");
    // The log names the executable, while the option given to the runtime names the folder that
    // holds it.
    const std::string logLine =
        "Use fixed version of webview2 runtime " + (folder / "msedgewebview2.exe").string();
    if (withBrowser) {
      EXPECT_EQ(textAt(o, "browserExecutableFolder"), folder.string()) << options->text();
      EXPECT_EQ(textAt(o, "additionalBrowserArguments"), kRendererArguments) << options->text();
    } else {
      // The option has to be null, not an empty string. The arguments are only searched for the
      // feature's name, so others may be present.
      EXPECT_TRUE(o["browserExecutableFolder"].is_null()) << options->text();
      EXPECT_EQ(textAt(o, "additionalBrowserArguments").find("RendererCodeIntegrity"),
                std::string_view::npos)
          << options->text();
    }
    // Quitting comes first, so standard error is read once the launcher has ended and its log is
    // complete.
    EXPECT_EQ(run.quit(), 0);
    EXPECT_EQ(run.launcher->stderrText().find("Use fixed version of webview2 runtime") !=
                  std::string::npos,
              withBrowser)
        << run.launcher->stderrText();
    if (withBrowser) {
      EXPECT_NE(run.launcher->stderrText().find(logLine), std::string::npos);
    }
  }
}

TEST(WebView2, WithoutAUsableRuntimeThePlayerIsAskedAndOnlyOkInstallsOne) {
  SKIP_WITHOUT_WINDOWS();
  struct Case {
    const char* name;
    // No value and an empty string are separate cases: a system without a runtime can answer in
    // either way.
    std::optional<std::string> version;  // the system's runtime
    const char* answer;                  // the message box's
    int installerExit;
    bool installerRuns;
    // Zero also selects the path below on which the page must load and then quit.
    int exitCode;
  } cases[] = {
      {"none, cancelled", std::nullopt, "cancel", 0, false, 1},
      {"too old, cancelled", "90.0.818.66", "cancel", 0, false, 1},
      {"none, installed", std::nullopt, "ok", 0, true, 0},
      {"too old, installed", "90.0.818.66", "ok", 0, true, 0},
      // Older loaders answer S_OK with no version when there is none.
      {"none as older loaders say it, installed", "", "ok", 0, true, 0},
      {"none, the installation fails", std::nullopt, "ok", 3, true, 1},
      // Asked, the cancel would end the start. Versions compare by their numbers, whatever
      // their digits, and a channel's name after one counts for nothing.
      {"the oldest usable", "94.0.992.31", "cancel", 0, false, 0},
      {"a later one of more digits", "100.0.1185.36", "cancel", 0, false, 0},
      {"a later one of a channel", "95.0.1020.30 beta", "cancel", 0, false, 0},
  };
  const bool bootstrapper = hasBootstrapper();
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    // A launcher without the bootstrapper fails only the rows that need it; the others still run.
    if (c.installerRuns && !bootstrapper) {
      ADD_FAILURE() << "the launcher carries no bootstrapper: scripts/test-windows embeds the "
                       "stand-in (LAUNCHER_WEBVIEW2_BOOTSTRAPPER)";
      continue;
    }
    WebView2Run run(c.version);
    writeFile(run.standin.folder() / "install-version.txt", "94.0.992.31\n");
    if (c.installerExit) {
      writeFile(run.standin.folder() / "bootstrapper-exit.txt", std::to_string(c.installerExit));
    }
    run.start({{"VELLMARCH_TEST_MESSAGE_BOX", c.answer}});
    if (c.exitCode == 0) {
      ASSERT_TRUE(run.standin.connect() && run.standin.pageLoaded())
          << run.standin.transcript() << run.launcher->stderrText();
      EXPECT_EQ(run.quit(), 0);
      EXPECT_TRUE(fs::exists(run.dir / "preference.json"));
    } else {
      EXPECT_EQ(run.launcher->wait(60s), c.exitCode) << run.launcher->stderrText();
      // The start failed before the shell ran: nothing was saved and no web view made.
      EXPECT_FALSE(fs::exists(run.dir / "preference.json"));
      EXPECT_EQ(run.standin.recorded("CreateCoreWebView2EnvironmentWithOptions"), "");
    }
    // Read after the launcher has ended on either path. One line is the exact count: the row whose
    // installer exits with 3 still expects a single run, then exit code 1.
    const auto installs = readLines(run.standin.folder() / "bootstrapper.log");
    EXPECT_EQ(installs.size(), c.installerRuns ? 1u : 0u) << run.launcher->stderrText();
  }
}

TEST(WebView2, AnUnusableFixedRuntimeIsAStartErrorWithoutAsking) {
  SKIP_WITHOUT_WINDOWS();
  // The fixed folder holds the executable in both runs; the version is either missing or too old.
  for (const auto& version :
       {std::optional<std::string>(), std::optional<std::string>("90.0.818.66")}) {
    SCOPED_TRACE(version.value_or("no version"));
    WebView2Run run(version);
    writeFile(run.dir / "webview2" / "msedgewebview2.exe", "");
    writeFile(run.standin.folder() / "install-version.txt", "94.0.992.31\n");
    // The answer is "ok" on purpose: if the question were asked, it would let the installer run
    // and leave the log checked for below.
    run.start({{"VELLMARCH_TEST_MESSAGE_BOX", "ok"}});
    EXPECT_EQ(run.launcher->wait(60s), 1) << run.launcher->stderrText();
    EXPECT_FALSE(fs::exists(run.standin.folder() / "bootstrapper.log"));
    EXPECT_FALSE(fs::exists(run.dir / "preference.json"));
    EXPECT_NE(run.launcher->stderrText().find((run.dir / "webview2").string()), std::string::npos)
        << run.launcher->stderrText();
  }
}

}  // namespace
}  // namespace vm::test
