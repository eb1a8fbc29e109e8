/*
 * Binds one thread as the UI thread and runs work there through a message-only window. postToUi
 * moves each function to the heap and posts its address; queueProc takes it back, runs it and
 * frees it. adoptUiThread must have succeeded before anything can be posted.
 */
#include "ui_thread.h"

#include <windows.h>

#include <atomic>
#include <memory>

namespace standin {

namespace {

constexpr UINT kRun = WM_APP + 0x57;
std::atomic<HWND> queueWindow{nullptr};
std::atomic<DWORD> uiThread{0};

LRESULT CALLBACK queueProc(HWND hwnd, UINT message, WPARAM wparam, LPARAM lparam) {
  if (message == kRun) {
    // Takes ownership back from the message, so the function is freed even if it throws.
    std::unique_ptr<std::function<void()>> work(reinterpret_cast<std::function<void()>*>(lparam));
    (*work)();
    return 0;
  }
  return ::DefWindowProcW(hwnd, message, wparam, lparam);
}

}  // namespace

bool adoptUiThread() {
  const DWORD self = ::GetCurrentThreadId();
  if (uiThread == self) return true;
  if (uiThread != 0) return false;
  WNDCLASSEXW wc{sizeof wc};
  wc.lpfnWndProc = queueProc;
  wc.hInstance = ::GetModuleHandleW(nullptr);
  wc.lpszClassName = L"VellmarchWebView2StandInQueue";
  ::RegisterClassExW(&wc);
  HWND window = ::CreateWindowExW(0, wc.lpszClassName, L"", 0, 0, 0, 0, 0, HWND_MESSAGE, nullptr,
                                  wc.hInstance, nullptr);
  if (!window) return false;
  // The window is stored before the thread id, so whoever sees the id also finds the window.
  queueWindow = window;
  uiThread = self;
  return true;
}

bool onUiThread() {
  return uiThread == ::GetCurrentThreadId();
}

bool postToUi(std::function<void()> work) {
  const HWND window = queueWindow;
  if (!window) return false;
  auto* held = new std::function<void()>(std::move(work));
  // Once posted, the function belongs to queueProc; if posting fails it is freed here and never
  // runs.
  if (::PostMessageW(window, kRun, 0, reinterpret_cast<LPARAM>(held))) return true;
  delete held;
  return false;
}

}  // namespace standin
