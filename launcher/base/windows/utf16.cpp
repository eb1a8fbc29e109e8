/*
 * Each conversion asks Windows twice, once for the length and once to fill a string of exactly
 * that length. A failure at either step answers an empty string, the same as empty input does, so
 * a caller that must tell them apart checks its input first.
 */
#include "launcher/base/windows/utf16.h"

#include <windows.h>

#include <climits>

namespace vm {

std::wstring toUTF16Ptr(std::string_view utf8) {
  // The calls take the length as an int and treat a length of 0 as an error, so both cases end
  // here.
  if (utf8.empty() || utf8.size() > static_cast<size_t>(INT_MAX)) return {};
  const int size = static_cast<int>(utf8.size());
  const int wide =
      ::MultiByteToWideChar(CP_UTF8, MB_ERR_INVALID_CHARS, utf8.data(), size, nullptr, 0);
  if (wide <= 0) return {};
  std::wstring out(static_cast<size_t>(wide), L'\0');
  if (::MultiByteToWideChar(CP_UTF8, MB_ERR_INVALID_CHARS, utf8.data(), size, out.data(), wide) !=
      wide) {
    return {};
  }
  return out;
}

std::string fromUTF16(std::wstring_view utf16) {
  if (utf16.empty() || utf16.size() > static_cast<size_t>(INT_MAX)) return {};
  const int size = static_cast<int>(utf16.size());
  const int narrow = ::WideCharToMultiByte(CP_UTF8, WC_ERR_INVALID_CHARS, utf16.data(), size,
                                           nullptr, 0, nullptr, nullptr);
  if (narrow <= 0) return {};
  std::string out(static_cast<size_t>(narrow), '\0');
  if (::WideCharToMultiByte(CP_UTF8, WC_ERR_INVALID_CHARS, utf16.data(), size, out.data(), narrow,
                            nullptr, nullptr) != narrow) {
    return {};
  }
  return out;
}

}  // namespace vm
