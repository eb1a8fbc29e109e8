// The system's folder dialog, shown on a thread of its own as a shell shows it from a call,
// found among the process's windows and answered as the user would answer it.
#include "launcher/utils/windows/folder_dialog.h"

#include <gtest/gtest.h>
#include <windows.h>

#include <chrono>
#include <future>

#include "launcher/base/path.h"
#include "launcher/base/windows/utf16.h"
#include "test_support.h"

namespace vm::test {
namespace {

using namespace std::chrono_literals;

std::wstring windowText(HWND window) {
  wchar_t text[512];
  const int n = ::GetWindowTextW(window, text, 512);
  return std::wstring(text, n > 0 ? n : 0);
}

std::wstring className(HWND window) {
  wchar_t name[64];
  const int n = ::GetClassNameW(window, name, 64);
  return std::wstring(name, n > 0 ? n : 0);
}

// Runs the messages of this thread's windows (an owner window is disabled and enabled by the
// dialog's thread, which waits for it) while it waits.
void pumpFor(std::chrono::milliseconds time) {
  const auto end = std::chrono::steady_clock::now() + time;
  while (std::chrono::steady_clock::now() < end) {
    MSG message;
    while (::PeekMessageW(&message, nullptr, 0, 0, PM_REMOVE)) ::DispatchMessageW(&message);
    ::Sleep(10);
  }
}

// The visible dialog window (class "#32770") of this process titled `title`; nullptr when none
// has come up within the limit.
HWND waitForDialog(const std::wstring& title) {
  struct Search {
    std::wstring title;
    HWND found = nullptr;
  } search{title};
  const auto end = std::chrono::steady_clock::now() + 30s;
  while (!search.found && std::chrono::steady_clock::now() < end) {
    ::EnumWindows(
        [](HWND window, LPARAM param) -> BOOL {
          auto& s = *reinterpret_cast<Search*>(param);
          DWORD process = 0;
          ::GetWindowThreadProcessId(window, &process);
          if (process == ::GetCurrentProcessId() && ::IsWindowVisible(window) &&
              className(window) == L"#32770" && windowText(window) == s.title) {
            s.found = window;
            return FALSE;
          }
          return TRUE;
        },
        reinterpret_cast<LPARAM>(&search));
    if (!search.found) pumpFor(50ms);
  }
  return search.found;
}

// The dialog's first edit box: the one that takes a typed path.
HWND findEdit(HWND dialog) {
  HWND found = nullptr;
  ::EnumChildWindows(
      dialog,
      [](HWND child, LPARAM param) -> BOOL {
        if (className(child) != L"Edit" || !::IsWindowVisible(child)) return TRUE;
        *reinterpret_cast<HWND*>(param) = child;
        return FALSE;
      },
      reinterpret_cast<LPARAM>(&found));
  return found;
}

// Waits for the dialog's answer while this thread keeps its windows answering.
Result<std::string> answerOf(std::future<Result<std::string>>& picked) {
  for (int i = 0; i < 3000 && picked.wait_for(0ms) != std::future_status::ready; ++i) pumpFor(10ms);
  if (picked.wait_for(0ms) != std::future_status::ready) return makeError("the dialog stayed");
  return picked.get();
}

TEST(FolderDialog, PicksFoldersOfTheFileSystemAndLeavesHiddenFilesHidden) {
  const windows::ComApartment apartment;
  ASSERT_TRUE(apartment.ok());
  auto dialog = windows::makeFolderDialog("Choose");
  ASSERT_TRUE(dialog) << dialog.error().message;
  FILEOPENDIALOGOPTIONS options = 0;
  ASSERT_EQ((*dialog)->GetOptions(&options), S_OK);
  EXPECT_TRUE(options & FOS_PICKFOLDERS);
  EXPECT_TRUE(options & FOS_FORCEFILESYSTEM);
  EXPECT_TRUE(options & FOS_PATHMUSTEXIST);
  EXPECT_FALSE(options & FOS_FORCESHOWHIDDEN);
  EXPECT_FALSE(options & FOS_ALLOWMULTISELECT);
}

// Shows the dialog over a window of this thread, as the launcher's window owns it, with a title
// beyond the system's narrow code page.
class FolderDialogShown : public ::testing::Test {
 protected:
  void SetUp() override {
    owner = ::CreateWindowExW(0, L"STATIC", L"owner", WS_OVERLAPPED, 0, 0, 200, 100, nullptr,
                              nullptr, ::GetModuleHandleW(nullptr), nullptr);
    ASSERT_NE(owner, nullptr);
    picked = std::async(std::launch::async, [this] {
      return windows::pickFolder(owner, path::toUtf8(L"Ordner wählen 游戏"));
    });
    dialog = waitForDialog(L"Ordner wählen 游戏");
    ASSERT_NE(dialog, nullptr) << "no dialog came up";
  }
  void TearDown() override {
    if (dialog && picked.valid()) ::PostMessageW(dialog, WM_COMMAND, IDCANCEL, 0);
    if (picked.valid()) (void)answerOf(picked);
    if (owner) ::DestroyWindow(owner);
  }

  HWND owner = nullptr;
  HWND dialog = nullptr;
  std::future<Result<std::string>> picked;
};

TEST_F(FolderDialogShown, IsOwnedByTheWindowAndAnswersEmptyWhenCancelled) {
  EXPECT_EQ(::GetWindow(dialog, GW_OWNER), owner);
  ::PostMessageW(dialog, WM_COMMAND, IDCANCEL, 0);
  auto answer = answerOf(picked);
  ASSERT_TRUE(answer) << answer.error().message;
  EXPECT_EQ(*answer, "");
}

TEST_F(FolderDialogShown, AnswersTheFolderTypedIntoItAsUtf8) {
  TempDir dir;
  const std::filesystem::path chosen = dir.path() / path::fromUtf8("Ordner Ä ö 游戏");
  std::filesystem::create_directories(chosen);
  const HWND edit = findEdit(dialog);
  ASSERT_NE(edit, nullptr) << "the dialog has no box for a typed path";
  ::SendMessageW(edit, WM_SETTEXT, 0, reinterpret_cast<LPARAM>(chosen.wstring().c_str()));
  ::PostMessageW(dialog, WM_COMMAND, IDOK, 0);
  auto answer = answerOf(picked);
  ASSERT_TRUE(answer) << answer.error().message;
  EXPECT_EQ(*answer, path::toUtf8(chosen));
}

}  // namespace
}  // namespace vm::test
