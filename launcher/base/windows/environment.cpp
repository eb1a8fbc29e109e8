#include "launcher/base/environment.h"

#include <windows.h>

#include "launcher/base/windows/utf16.h"

namespace vm {

std::optional<std::string> environmentVariable(const std::string& name) {
  const std::wstring wideName = toUTF16Ptr(name);
  if (wideName.empty()) return std::nullopt;
  std::wstring value(64, L'\0');
  for (;;) {
    ::SetLastError(ERROR_SUCCESS);
    const DWORD n =
        ::GetEnvironmentVariableW(wideName.c_str(), value.data(), static_cast<DWORD>(value.size()));
    // 0 is an empty value as well as a missing one: only the error tells them apart.
    if (n == 0) {
      if (::GetLastError() == ERROR_ENVVAR_NOT_FOUND) return std::nullopt;
      return std::string();
    }
    // Too small a buffer answers the size it needs, with the terminating 0.
    if (n < value.size()) {
      value.resize(n);
      return fromUTF16(value);
    }
    value.resize(n);
  }
}

}  // namespace vm
