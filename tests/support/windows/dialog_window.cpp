/*
 * Finds and answers a system dialog shown by another process, by polling the top-level windows and
 * posting the button commands a user's click would cause. waitForDialog gives the handle that
 * typePathAndConfirm and cancelDialog act on. changeDataDirCancelled joins these steps around a
 * launcher call that runs on a second thread.
 */
#include "tests/support/windows/dialog_window.h"

#include <chrono>
#include <future>

#include "launcher/base/windows/utf16.h"
#include "test_support.h"

namespace vm::test {

using namespace std::chrono_literals;

namespace {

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

}  // namespace

// Dispatches this thread's messages while it waits, so that windows the thread owns keep
// responding.
void pumpFor(std::chrono::milliseconds time) {
  const auto end = std::chrono::steady_clock::now() + time;
  while (std::chrono::steady_clock::now() < end) {
    MSG message;
    while (::PeekMessageW(&message, nullptr, 0, 0, PM_REMOVE)) ::DispatchMessageW(&message);
    ::Sleep(10);
  }
}

// Returns null when no match shows up within 30 seconds. The title must be equal in full, and
// windowText reads at most 511 characters of it.
HWND waitForDialog(DWORD process, const std::wstring& title) {
  struct Search {
    DWORD process;
    std::wstring title;
    HWND found = nullptr;
  } search{process, title};
  const auto end = std::chrono::steady_clock::now() + 30s;
  while (!search.found && std::chrono::steady_clock::now() < end) {
    ::EnumWindows(
        [](HWND window, LPARAM param) -> BOOL {
          auto& s = *reinterpret_cast<Search*>(param);
          DWORD process = 0;
          ::GetWindowThreadProcessId(window, &process);
          // #32770 is the window class of the system's dialogs.
          if (process == s.process && ::IsWindowVisible(window) && className(window) == L"#32770" &&
              windowText(window) == s.title) {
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

// EnumChildWindows also descends into children of children, so an edit field nested in another
// control is found; the first visible one ends the search.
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

// The text is sent, which returns only once the field has handled it, while OK is posted, so the
// path is in place before the dialog acts on it and the caller does not wait for the closing.
void typePathAndConfirm(HWND dialog, const std::wstring& path) {
  if (const HWND edit = findEdit(dialog))
    ::SendMessageW(edit, WM_SETTEXT, 0, reinterpret_cast<LPARAM>(path.c_str()));
  ::PostMessageW(dialog, WM_COMMAND, IDOK, 0);
}

void cancelDialog(HWND dialog) {
  ::PostMessageW(dialog, WM_COMMAND, IDCANCEL, 0);
}

std::string changeDataDirCancelled(LauncherProcess& launcher, const std::string& title) {
  // The call needs a thread of its own: it can stay blocked while the dialog is open, and this
  // thread has to cancel it.
  auto answer = std::async(std::launch::async, [&] {
    return launcher.call("ChangeDataDir", "[" + jsonText(title) + "]");
  });
  if (const HWND dialog = waitForDialog(static_cast<DWORD>(launcher.pid()), toUTF16Ptr(title)))
    cancelDialog(dialog);
  // Waits for the call to return, also when no dialog was found, so the captured references
  // outlive their use.
  return answer.get();
}

}  // namespace vm::test
