#include "launcher/base/windows/system_error.h"

#include <windows.h>

#include "launcher/base/windows/utf16.h"

namespace vm {

Error windowsError(const std::string& what, unsigned long code) {
  wchar_t* text = nullptr;
  const DWORD n = ::FormatMessageW(
      FORMAT_MESSAGE_ALLOCATE_BUFFER | FORMAT_MESSAGE_FROM_SYSTEM | FORMAT_MESSAGE_IGNORE_INSERTS,
      nullptr, code, 0, reinterpret_cast<wchar_t*>(&text), 0, nullptr);
  std::string message;
  if (n > 0 && text) {
    std::wstring_view view(text, n);
    while (!view.empty() && (view.back() == L'\n' || view.back() == L'\r' || view.back() == L'.'))
      view.remove_suffix(1);
    message = fromUTF16(view);
  }
  if (text) ::LocalFree(text);
  if (message.empty()) message = "error " + std::to_string(code);
  return makeError(what + ": " + message);
}

Error lastWindowsError(const std::string& what) {
  return windowsError(what, ::GetLastError());
}

}  // namespace vm
