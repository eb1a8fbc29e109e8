#pragma once
// Whether the tests run under wine, which answers some calls differently from Windows.
#include <windows.h>

namespace vm::test {

inline bool underWine() {
  const HMODULE ntdll = ::GetModuleHandleW(L"ntdll.dll");
  return ntdll && ::GetProcAddress(ntdll, "wine_get_version") != nullptr;
}

}  // namespace vm::test
