#include "launcher/main/quit_signals.h"

#include <windows.h>

#include <atomic>
#include <chrono>
#include <thread>

#include "launcher/base/task_group.h"

namespace vm {

namespace {

// How long a close or end-of-session request holds the system back while the launcher ends
// (the shell's and the App's waits, then the preferences are written).
constexpr DWORD kEndWaitMs =
    static_cast<DWORD>(std::chrono::milliseconds(2 * shell::kQuitWait).count() + 2000);

constexpr wchar_t kWindowClass[] = L"VellmarchLauncherSessionWatch";

}  // namespace

// A console control handler for the console's events (a launcher started from a console) and
// a hidden window of its own for the session's end: the system asks only top-level windows
// (not message-only ones) whether the session may end.
struct QuitSignals::Listener {
  explicit Listener(shell::Shell& s) : shell(s) {}
  shell::Shell& shell;
  HANDLE ended = nullptr;  // set once the launcher has ended its work
  std::atomic<HWND> window{nullptr};
  TaskGroup windowThread;
};

namespace {

// The console handler runs on a thread the system starts: this is its only way to the listener.
std::atomic<QuitSignals::Listener*> activeListener{nullptr};
std::atomic<int> handlersRunning{0};

BOOL WINAPI onConsoleEvent(DWORD type) {
  ++handlersRunning;
  QuitSignals::Listener* listener = activeListener.load();
  BOOL handled = FALSE;
  if (listener) {
    listener->shell.requestQuit();
    // After a close, log-off or shut-down event returns the system ends the process: it waits
    // here until the launcher has saved what it must.
    if (type == CTRL_CLOSE_EVENT || type == CTRL_LOGOFF_EVENT || type == CTRL_SHUTDOWN_EVENT)
      ::WaitForSingleObject(listener->ended, kEndWaitMs);
    handled = TRUE;
  }
  --handlersRunning;
  return handled;
}

LRESULT CALLBACK onWindowMessage(HWND window, UINT message, WPARAM wparam, LPARAM lparam) {
  if (message == WM_NCCREATE) {
    auto* create = reinterpret_cast<CREATESTRUCTW*>(lparam);
    ::SetWindowLongPtrW(window, GWLP_USERDATA, reinterpret_cast<LONG_PTR>(create->lpCreateParams));
  }
  auto* listener =
      reinterpret_cast<QuitSignals::Listener*>(::GetWindowLongPtrW(window, GWLP_USERDATA));
  switch (message) {
    case WM_QUERYENDSESSION:
      return TRUE;  // the session may end; the launcher saves its state when it does
    case WM_ENDSESSION:
      if (wparam && listener) {
        listener->shell.requestQuit();
        // The process ends once this message has been answered.
        ::WaitForSingleObject(listener->ended, kEndWaitMs);
      }
      return 0;
    case WM_CLOSE:
      ::DestroyWindow(window);
      return 0;
    case WM_DESTROY:
      ::PostQuitMessage(0);
      return 0;
    default:
      return ::DefWindowProcW(window, message, wparam, lparam);
  }
}

void runWindow(QuitSignals::Listener* listener, HANDLE created) {
  const HINSTANCE instance = ::GetModuleHandleW(nullptr);
  WNDCLASSW windowClass{};
  windowClass.lpfnWndProc = &onWindowMessage;
  windowClass.hInstance = instance;
  windowClass.lpszClassName = kWindowClass;
  ::RegisterClassW(&windowClass);
  // Never shown: no WS_VISIBLE, no size, and a tool window stays off the task bar.
  const HWND window = ::CreateWindowExW(WS_EX_TOOLWINDOW, kWindowClass, L"", WS_POPUP, 0, 0, 0, 0,
                                        nullptr, nullptr, instance, listener);
  listener->window = window;
  ::SetEvent(created);
  if (!window) return;
  MSG message;
  while (::GetMessageW(&message, nullptr, 0, 0) > 0) {
    ::TranslateMessage(&message);
    ::DispatchMessageW(&message);
  }
}

}  // namespace

QuitSignals::QuitSignals(shell::Shell& shell) {
  auto listener = std::make_unique<Listener>(shell);
  listener->ended = ::CreateEventW(nullptr, TRUE, FALSE, nullptr);
  const HANDLE created = ::CreateEventW(nullptr, TRUE, FALSE, nullptr);
  if (!listener->ended || !created) {
    if (listener->ended) ::CloseHandle(listener->ended);
    if (created) ::CloseHandle(created);
    return;
  }
  // With no thread for the window the launcher goes without it, as when the events fail.
  if (!listener->windowThread.start([l = listener.get(), created] { runWindow(l, created); })) {
    ::CloseHandle(listener->ended);
    ::CloseHandle(created);
    return;
  }
  ::WaitForSingleObject(created, INFINITE);  // so that the destructor finds the window
  ::CloseHandle(created);
  activeListener = listener.get();
  ::SetConsoleCtrlHandler(&onConsoleEvent, TRUE);
  listener_ = std::move(listener);
}

QuitSignals::~QuitSignals() {
  if (!listener_) return;
  ::SetConsoleCtrlHandler(&onConsoleEvent, FALSE);
  activeListener = nullptr;
  // Waiting requests may let the system go on now; then the window and its thread end.
  ::SetEvent(listener_->ended);
  if (const HWND window = listener_->window.load()) ::PostMessageW(window, WM_CLOSE, 0, 0);
  (void)listener_->windowThread.waitUntil(TaskGroup::Deadline::max());
  ::UnregisterClassW(kWindowClass, ::GetModuleHandleW(nullptr));
  while (handlersRunning.load() > 0) std::this_thread::yield();
  ::CloseHandle(listener_->ended);
}

}  // namespace vm
