// The WebView2 shell's window under wine against the stand-in runtime: the web view's settings,
// the window hidden at start, frameless and centred, shown by the page, hidden for the game and
// woken by a second start (which leaves a window it did not hide alone), a close request, and
// the executable's subsystem.
#include <gtest/gtest.h>

#include "tests/unit/windows/webview2_run.h"

namespace vm::test {
namespace {

using namespace std::chrono_literals;

// The launcher's top-level windows, as this process sees them through the session.
std::vector<HWND> windowsOf(int pid) {
  struct Search {
    DWORD pid;
    std::vector<HWND> found;
  } search{static_cast<DWORD>(pid), {}};
  ::EnumWindows(
      [](HWND hwnd, LPARAM param) -> BOOL {
        auto* s = reinterpret_cast<Search*>(param);
        DWORD owner = 0;
        ::GetWindowThreadProcessId(hwnd, &owner);
        if (owner == s->pid) s->found.push_back(hwnd);
        return TRUE;
      },
      reinterpret_cast<LPARAM>(&search));
  return search.found;
}

// The window the web view lives in, as the stand-in saw it, checked to be the launcher's own.
HWND launcherWindow(WebView2Run& run) {
  const auto state = run.standin.state();
  if (!state) return nullptr;
  const auto handle = reinterpret_cast<HWND>(
      static_cast<intptr_t>(numberAt(state->value("state")["window"], "handle")));
  const auto mine = windowsOf(run.launcher->pid());
  return std::find(mine.begin(), mine.end(), handle) != mine.end() ? handle : nullptr;
}

bool becomes(HWND window, bool visible) {
  return waitFor([&] { return (::IsWindowVisible(window) != FALSE) == visible; }, 10s);
}

TEST(WebView2, TheWebViewHasNoBrowserFeaturesAndNavigatesOnlyOnTheLaunchersOrigin) {
  SKIP_WITHOUT_WINDOWS();
  WebView2Run run;
  ASSERT_TRUE(run.startAndLoad());
  const auto state = run.standin.state();
  ASSERT_TRUE(state);
  const auto s = state->value("state");
  for (const char* off :
       {"AreDefaultContextMenusEnabled", "AreDevToolsEnabled", "IsStatusBarEnabled",
        "AreBrowserAcceleratorKeysEnabled", "IsSwipeNavigationEnabled"})
    EXPECT_FALSE(flagAt(s["settings"], off)) << off << "\n" << state->text();
  for (const char* on : {"IsScriptEnabled", "IsWebMessageEnabled"})
    EXPECT_TRUE(flagAt(s["settings"], on)) << on << "\n" << state->text();
  // The page's origin alone is answered from memory, every kind of request of it.
  EXPECT_EQ(simdjson::to_string(s["filters"]), R"(["https://vellmarch.launcher/* 0"])");
  EXPECT_TRUE(flagAt(s["controller"], "visible"));
  // The view's background: the window option's colour, which the runtime takes opaque or clear.
  EXPECT_EQ(numberAt(s["controller"], "background") & 0xFFFFFF, 0x1B2636) << state->text();

  // A document elsewhere never loads in the launcher's window (not a web address: nothing
  // opens in the system browser either).
  run.standin.send(R"({"navigate":"file:///C:/elsewhere.html"})");
  const auto refused = run.standin.next("navigation", [](const StandInLine& l) {
    return textAt(l.value("navigation"), "uri") == "file:///C:/elsewhere.html";
  });
  ASSERT_TRUE(refused);
  EXPECT_TRUE(flagAt(refused->value("navigation"), "cancelled")) << refused->text();
  EXPECT_EQ(run.quit(), 0);
}

TEST(WebView2, TheWindowStartsHiddenFramelessAndCentredUntilThePageShowsIt) {
  SKIP_WITHOUT_WINDOWS();
  WebView2Run run;
  ASSERT_TRUE(run.startAndLoad());
  const HWND window = launcherWindow(run);
  ASSERT_TRUE(window) << run.standin.transcript();
  EXPECT_FALSE(::IsWindowVisible(window));
  const LONG style = ::GetWindowLongW(window, GWL_STYLE);
  EXPECT_TRUE(style & WS_POPUP) << std::hex << style;
  EXPECT_FALSE(style & WS_CAPTION) << std::hex << style;
  EXPECT_FALSE(style & WS_THICKFRAME) << std::hex << style;
  RECT rect{};
  ASSERT_TRUE(::GetWindowRect(window, &rect));
  EXPECT_EQ(rect.right - rect.left, 1300);
  EXPECT_EQ(rect.bottom - rect.top, 778);
  RECT work{};
  ASSERT_TRUE(::SystemParametersInfoW(SPI_GETWORKAREA, 0, &work, 0));
  EXPECT_EQ(rect.left, work.left + (work.right - work.left - 1300) / 2);
  EXPECT_EQ(rect.top, work.top + (work.bottom - work.top - 778) / 2);
  // The web view fills the window.
  const auto state = run.standin.state();
  ASSERT_TRUE(state);
  EXPECT_EQ(simdjson::to_string(state->value("state")["controller"]["bounds"]), "[0,0,1300,778]");

  ASSERT_TRUE(run.standin.call("Shell.Show", "[]"));
  EXPECT_TRUE(becomes(window, true));
  EXPECT_EQ(run.quit(), 0);
}

TEST(WebView2, TheWindowHidesWhileTheGameRunsAndASecondStartShowsIt) {
  SKIP_WITHOUT_WINDOWS();
  WebView2Run run;
  const fs::path game = run.dir / "data" / "game" / "Game" / "Binaries" / "Win64";
  fs::create_directories(game);
  fs::copy_file(WINDOWS_GAME_EXE, game / "Game.exe");
  writeFile(game / "game-hold", "");
  // Both launchers knock at the same wake-up port.
  const std::map<std::string, std::string> wake{
      {"VELLMARCH_WAKE_PORT", std::to_string(freePort())}};
  ASSERT_TRUE(run.startAndLoad(wake));
  const HWND window = launcherWindow(run);
  ASSERT_TRUE(window);
  ASSERT_TRUE(run.standin.call("Shell.Show", "[]"));
  ASSERT_TRUE(becomes(window, true));
  // A second start while no game runs changes nothing: a minimised window stays minimised.
  ASSERT_TRUE(run.standin.call("Shell.Minimise", "[]"));
  ASSERT_TRUE(waitFor([&] { return ::IsIconic(window) != FALSE; }, 10s));
  {
    LauncherProcess second(run.dir, run.standin.env(wake));
    EXPECT_EQ(second.wait(60s), 5) << second.stderrText();
  }
  EXPECT_TRUE(::IsIconic(window));
  ASSERT_TRUE(run.standin.call("Shell.Show", "[]"));
  ASSERT_TRUE(waitFor([&] { return !::IsIconic(window) && ::IsWindowVisible(window); }, 10s));

  const int64_t start = run.standin.post("StartGame", "[]");
  ASSERT_TRUE(waitFor([&] { return fs::exists(game / "game-record.txt"); }, 60s))
      << run.launcher->stderrText();
  EXPECT_TRUE(becomes(window, false));

  LauncherProcess waking(run.dir, run.standin.env(wake));
  EXPECT_EQ(waking.wait(60s), 5) << waking.stderrText();
  EXPECT_TRUE(becomes(window, true)) << run.launcher->stderrText();

  fs::remove(game / "game-hold");
  const auto started = run.standin.next(
      "posted",
      [start](const StandInLine& l) { return numberAt(l.value("posted"), "id") == start; }, 60s);
  ASSERT_TRUE(started) << run.standin.transcript();
  EXPECT_TRUE(::IsWindowVisible(window));
  EXPECT_EQ(run.quit(), 0);
}

TEST(WebView2, ACloseRequestSavesThePreferencesAndEndsWithZero) {
  SKIP_WITHOUT_WINDOWS();
  WebView2Run run;
  ASSERT_TRUE(run.startAndLoad());
  const auto set = run.standin.call("SetLanguage", R"(["fr_FR"])");
  ASSERT_TRUE(set);
  const HWND window = launcherWindow(run);
  ASSERT_TRUE(window);
  ASSERT_TRUE(::PostMessageW(window, WM_CLOSE, 0, 0));
  EXPECT_EQ(run.launcher->wait(30s), 0) << run.launcher->stderrText();
  EXPECT_NE(readFile(run.dir / "preference.json").find(R"("lang":"fr_FR")"), std::string::npos)
      << readFile(run.dir / "preference.json");
}

TEST(WebView2, TheLauncherIsAWindowsGuiProgram) {
  const std::string exe = readFile(LAUNCHER_EXE);
  ASSERT_GT(exe.size(), 0x40u);
  uint32_t pe = 0;
  std::memcpy(&pe, exe.data() + 0x3C, sizeof pe);  // e_lfanew
  ASSERT_LT(pe + sizeof(IMAGE_NT_HEADERS64), exe.size());
  IMAGE_NT_HEADERS64 headers;
  std::memcpy(&headers, exe.data() + pe, sizeof headers);
  ASSERT_EQ(headers.Signature, IMAGE_NT_SIGNATURE);
  // No console window opens with it; its log still goes to standard error when one is given.
  EXPECT_EQ(headers.OptionalHeader.Subsystem, IMAGE_SUBSYSTEM_WINDOWS_GUI);
}

}  // namespace
}  // namespace vm::test
