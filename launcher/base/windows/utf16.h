#pragma once
// The one crossing between the launcher's UTF-8 strings and the UTF-16 strings Windows takes.
#include <string>
#include <string_view>

namespace vm {

// UTF-8 to UTF-16 for a Windows call; "" when `utf8` is not valid UTF-8, so a bad name never
// reaches the system as something else.
std::wstring toUTF16Ptr(std::string_view utf8);

// UTF-16 from Windows back to UTF-8; "" when `utf16` holds an unpaired surrogate.
std::string fromUTF16(std::wstring_view utf16);

}  // namespace vm
