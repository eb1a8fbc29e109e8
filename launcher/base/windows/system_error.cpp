#include "launcher/base/windows/system_error.h"

#include <windows.h>

#include "launcher/base/windows/utf16.h"

namespace vm {

namespace {

// ERROR_DISK_QUOTA_EXCEEDED, which mingw-w64's headers lack.
constexpr unsigned long kDiskQuotaExceeded = 1295;

}  // namespace

std::string windowsErrorText(unsigned long code) {
  wchar_t* buffer = nullptr;
  const DWORD n = ::FormatMessageW(
      FORMAT_MESSAGE_ALLOCATE_BUFFER | FORMAT_MESSAGE_FROM_SYSTEM | FORMAT_MESSAGE_IGNORE_INSERTS,
      nullptr, code, 0, reinterpret_cast<wchar_t*>(&buffer), 0, nullptr);
  std::string text;
  if (n > 0 && buffer) {
    std::wstring_view view(buffer, n);
    // The system's texts end in a line break.
    while (!view.empty() && (view.back() == L'\r' || view.back() == L'\n' || view.back() == L' '))
      view.remove_suffix(1);
    text = fromUTF16(view) + " ";
  }
  // FORMAT_MESSAGE_ALLOCATE_BUFFER had the system allocate the text, and LocalFree is what
  // releases it.
  if (buffer) ::LocalFree(buffer);
  // When the system has no text for the code, the number in brackets stands alone.
  return text + "(" + std::to_string(code) + ")";
}

std::string lastErrorText(const std::string& what) {
  return what + ": " + windowsErrorText(::GetLastError());
}

Error windowsError(const std::string& what, unsigned long code) {
  Error e = makeError(what + ": " + windowsErrorText(code));
  e.noSpace =
      code == ERROR_DISK_FULL || code == ERROR_HANDLE_DISK_FULL || code == kDiskQuotaExceeded;
  return e;
}

Error lastWindowsError(const std::string& what) {
  return windowsError(what, ::GetLastError());
}

}  // namespace vm
