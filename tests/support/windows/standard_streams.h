#pragma once
// The standard streams of a child the tests start with CreateProcessW: files opened inheritable,
// handed over through the start-up record (the child needs TRUE for bInheritHandles).
#include <windows.h>

#include <string>

namespace vm::test {

inline HANDLE inheritable(const std::wstring& path, DWORD access, DWORD disposition) {
  SECURITY_ATTRIBUTES attributes{sizeof attributes, nullptr, TRUE};
  return ::CreateFileW(path.c_str(), access, FILE_SHARE_READ | FILE_SHARE_WRITE, &attributes,
                       disposition, FILE_ATTRIBUTE_NORMAL, nullptr);
}

inline STARTUPINFOW startupWithStreams(HANDLE in, HANDLE out, HANDLE err) {
  STARTUPINFOW startup{};
  startup.cb = sizeof startup;
  startup.dwFlags = STARTF_USESTDHANDLES;
  startup.hStdInput = in;
  startup.hStdOutput = out;
  startup.hStdError = err;
  return startup;
}

}  // namespace vm::test
