#pragma once
// The system's folder dialog (the common item dialog picking folders): what the Windows shells
// show when the App asks for a folder.
#include <windows.h>
// After windows.h, which it needs.
#include <shobjidl.h>

#include <string>

#include "launcher/base/result.h"
#include "launcher/utils/windows/com_apartment.h"

namespace vm::windows {

// Shows a modal folder dialog titled `title` over `ownerWindow` (an HWND, or nullptr for none),
// open at `startFolder` unless it is empty or not a folder that exists, on the calling thread
// and waits for the user: the chosen folder's path as UTF-8, "" when
// cancelled, or an error. Only existing folders of the file system can be chosen, new ones can
// be made, and hidden files are not shown. The calling thread joins a single-threaded COM
// apartment for the dialog's time (and fails on a thread whose apartment is multi-threaded).
Result<std::string> pickFolder(void* ownerWindow, const std::string& title,
                               const std::string& startFolder);

// The dialog as pickFolder shows it, not shown yet; the calling thread must be in a
// single-threaded apartment.
Result<ComPtr<IFileOpenDialog>> makeFolderDialog(const std::string& title,
                                                 const std::string& startFolder);

}  // namespace vm::windows
