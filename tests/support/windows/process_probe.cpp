// Counts from a thread snapshot and the system's handle table; a hold suspends each thread.
#include <windows.h>
// tlhelp32.h after windows.h, whose types it uses.
#include <tlhelp32.h>

#include <algorithm>
#include <vector>

#include "process_probe.h"

namespace vm::test {

namespace {

// The system's handle table, as NtQuerySystemInformation gives it for its class 64.
struct HandleEntry {
  PVOID object;
  ULONG_PTR process;
  ULONG_PTR value;
  ULONG access;
  USHORT backTrace;
  USHORT type;
  ULONG attributes;
  ULONG reserved;
};
struct HandleTable {
  ULONG_PTR count;
  ULONG_PTR reserved;
  HandleEntry entries[1];
};
constexpr ULONG kExtendedHandleInformation = 64;
constexpr LONG kInfoLengthMismatch = static_cast<LONG>(0xC0000004);

// Calls `each` with the id of every thread of process `pid`; false when none can be listed.
template <typename Each>
bool forEachThread(int pid, Each each) {
  const HANDLE snapshot = ::CreateToolhelp32Snapshot(TH32CS_SNAPTHREAD, 0);
  if (snapshot == INVALID_HANDLE_VALUE) return false;
  THREADENTRY32 entry{};
  entry.dwSize = sizeof entry;
  for (BOOL more = ::Thread32First(snapshot, &entry); more; more = ::Thread32Next(snapshot, &entry))
    if (entry.th32OwnerProcessID == static_cast<DWORD>(pid)) each(entry.th32ThreadID);
  ::CloseHandle(snapshot);
  return true;
}

}  // namespace

int threadsOf(int pid) {
  int n = 0;
  return forEachThread(pid, [&](DWORD) { ++n; }) ? n : -1;
}

int handlesOf(int pid) {
  // GetProcessHandleCount answers 0 under wine; the system's table counts there as on Windows.
  using Query = LONG(WINAPI*)(ULONG, PVOID, ULONG, PULONG);
  const auto query = reinterpret_cast<Query>(reinterpret_cast<void*>(
      ::GetProcAddress(::GetModuleHandleW(L"ntdll.dll"), "NtQuerySystemInformation")));
  if (!query) return -1;
  std::vector<char> buffer(1 << 20);
  for (;;) {
    ULONG needed = 0;
    const LONG status = query(kExtendedHandleInformation, buffer.data(),
                              static_cast<ULONG>(buffer.size()), &needed);
    if (status == kInfoLengthMismatch) {
      buffer.resize(std::max<size_t>(buffer.size() * 2, needed + 65536));
      continue;
    }
    if (status < 0) return -1;
    break;
  }
  const auto* table = reinterpret_cast<const HandleTable*>(buffer.data());
  int n = 0;
  for (ULONG_PTR i = 0; i < table->count; ++i)
    if (table->entries[i].process == static_cast<ULONG_PTR>(pid)) ++n;
  return n;
}

void holdProcess(int pid, bool held) {
  forEachThread(pid, [held](DWORD id) {
    if (const HANDLE thread = ::OpenThread(THREAD_SUSPEND_RESUME, FALSE, id)) {
      if (held) {
        ::SuspendThread(thread);
      } else {
        ::ResumeThread(thread);
      }
      ::CloseHandle(thread);
    }
  });
}

}  // namespace vm::test
