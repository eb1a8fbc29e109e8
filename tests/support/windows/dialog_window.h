#pragma once
// A dialog window of a process, found and answered from outside as the user would answer it.
#include <windows.h>

#include <chrono>
#include <string>

namespace vm::test {

// The visible dialog window (class "#32770") of `process` titled `title`; nullptr when none has
// come up within 30 seconds. Runs this thread's window messages meanwhile.
HWND waitForDialog(DWORD process, const std::wstring& title);
// Runs the messages of this thread's windows for `time` (a window that owns a dialog of another
// thread must answer it: the dialog disables and enables it).
void pumpFor(std::chrono::milliseconds time);
// The dialog's first visible edit box, the one that takes a typed path; nullptr when none.
HWND findEdit(HWND dialog);
// Types `path` into the dialog's edit box and presses OK; presses Cancel.
void typePathAndConfirm(HWND dialog, const std::wstring& path);
void cancelDialog(HWND dialog);

}  // namespace vm::test
