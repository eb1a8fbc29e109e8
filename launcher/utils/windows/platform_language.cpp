/*
 * Asks Windows for the user's display languages and returns them as UTF-8 names in the system's
 * order of preference.
 */
#include <windows.h>

#include "launcher/base/windows/system_error.h"
#include "launcher/base/windows/utf16.h"
#include "launcher/utils/platform.h"

namespace vm {

Result<std::vector<std::string>> Platform::preferredLanguages() {
  ULONG count = 0, size = 0;
  // With no buffer this call only reports the needed size, in characters, closing NULs included.
  if (!::GetUserPreferredUILanguages(MUI_LANGUAGE_NAME, &count, nullptr, &size) || size == 0)
    return makeError(lastErrorText("GetUserPreferredUILanguages"));
  // Names such as "en-US", each ending in a NUL, the whole list in a second one.
  std::wstring buffer(size, L'\0');
  if (!::GetUserPreferredUILanguages(MUI_LANGUAGE_NAME, &count, buffer.data(), &size))
    return makeError(lastErrorText("GetUserPreferredUILanguages"));
  std::vector<std::string> names;
  // For "en-US", NUL, "de", NUL, NUL the names start at 0 and 6; the NUL at 9 ends the loop.
  for (size_t start = 0; start < buffer.size() && buffer[start] != L'\0';) {
    const size_t end = buffer.find(L'\0', start);
    names.push_back(fromUTF16(std::wstring_view(buffer).substr(start, end - start)));
    if (end == std::wstring::npos) break;
    start = end + 1;
  }
  if (names.empty()) return makeError("GetUserPreferredUILanguages: no language");
  return names;
}

}  // namespace vm
