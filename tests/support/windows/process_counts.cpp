// Counts from a thread snapshot and the process's handle count.
#include <windows.h>
// tlhelp32.h after windows.h, whose types it uses.
#include <tlhelp32.h>

#include "process_counts.h"

namespace vm::test {

int threadsOf(int pid) {
  const HANDLE snapshot = ::CreateToolhelp32Snapshot(TH32CS_SNAPTHREAD, 0);
  if (snapshot == INVALID_HANDLE_VALUE) return -1;
  int n = 0;
  THREADENTRY32 entry{};
  entry.dwSize = sizeof entry;
  for (BOOL more = ::Thread32First(snapshot, &entry); more; more = ::Thread32Next(snapshot, &entry))
    if (entry.th32OwnerProcessID == static_cast<DWORD>(pid)) ++n;
  ::CloseHandle(snapshot);
  return n;
}

int handlesOf(int pid) {
  const HANDLE process =
      ::OpenProcess(PROCESS_QUERY_LIMITED_INFORMATION, FALSE, static_cast<DWORD>(pid));
  if (!process) return -1;
  DWORD count = 0;
  const BOOL ok = ::GetProcessHandleCount(process, &count);
  ::CloseHandle(process);
  return ok ? static_cast<int>(count) : -1;
}

}  // namespace vm::test
