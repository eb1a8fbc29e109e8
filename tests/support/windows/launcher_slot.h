#pragma once
// The launcher's single-instance mutex lives in the session's namespace, which every test
// program of the session (of one wine server) shares. The tests that start a launcher or take
// that mutex therefore take turns, through a mutex of the tests' own.
#include <windows.h>

namespace vm::test {

class LauncherSlot {
 public:
  LauncherSlot() : mutex_(::CreateMutexW(nullptr, FALSE, L"vmtest-launcher-slot")) {
    // A slot abandoned by a test that crashed holding it is handed on all the same. The same
    // thread may take it again (a second launcher of one test).
    if (mutex_) ::WaitForSingleObject(mutex_, INFINITE);
  }
  ~LauncherSlot() {
    if (!mutex_) return;
    ::ReleaseMutex(mutex_);
    ::CloseHandle(mutex_);
  }
  LauncherSlot(const LauncherSlot&) = delete;
  LauncherSlot& operator=(const LauncherSlot&) = delete;

 private:
  HANDLE mutex_;
};

}  // namespace vm::test
