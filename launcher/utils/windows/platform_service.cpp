// The system's own tools, always taken from the system's folders: the launcher runs elevated,
// so a program of the same name found elsewhere (the working folder, PATH) must never run.
#include <windows.h>

#include "launcher/base/windows/utf16.h"
#include "launcher/utils/platform.h"

namespace vm {

namespace {

std::string folderOf(UINT (*query)(LPWSTR, UINT), const char* fallback) {
  wchar_t buffer[MAX_PATH + 1];
  const UINT n = query(buffer, MAX_PATH + 1);
  if (n == 0 || n > MAX_PATH) return fallback;
  return fromUTF16(std::wstring_view(buffer, n));
}

UINT systemFolder(LPWSTR buffer, UINT size) {
  return ::GetSystemDirectoryW(buffer, size);
}
UINT windowsFolder(LPWSTR buffer, UINT size) {
  return ::GetWindowsDirectoryW(buffer, size);
}

}  // namespace

std::vector<std::string> Platform::serviceStopCommand(const std::string& service) {
  return {folderOf(&systemFolder, "C:\\Windows\\System32") + "\\sc.exe", "stop", service};
}

void Platform::explore(const std::string& folder) {
  // explorer ends with a non-zero status even when it opened the folder: the outcome says
  // nothing and is not looked at.
  (void)runAndWait({folderOf(&windowsFolder, "C:\\Windows") + "\\explorer.exe", folder});
}

}  // namespace vm
