#include "launcher/utils/open_external.h"

#include <windows.h>
// After windows.h, which it needs.
#include <shellapi.h>

#include "launcher/base/text.h"
#include "launcher/base/windows/utf16.h"
#include "launcher/utils/windows/com_apartment.h"

namespace vm {

Result<void> openExternal(const std::string& address) {
  // Only web addresses: the shell would as readily run a program or open a document.
  const std::string_view view = address;
  if (!text::equalFoldASCII(view.substr(0, 7), "http://") &&
      !text::equalFoldASCII(view.substr(0, 8), "https://"))
    return makeError("not a web address: " + address);
  const std::wstring wide = toUTF16Ptr(address);
  if (wide.empty()) return makeError("not a valid address: " + address);
  // The shell's handlers may be COM objects, which need the calling thread's apartment.
  INT_PTR result = 0;
  {
    const windows::ComApartment apartment;
    result = reinterpret_cast<INT_PTR>(
        ::ShellExecuteW(nullptr, L"open", wide.c_str(), nullptr, nullptr, SW_SHOWNORMAL));
  }
  // Values up to 32 are the shell's error codes.
  if (result <= 32) return makeError("open " + address + ": shell error " + std::to_string(result));
  return {};
}

}  // namespace vm
