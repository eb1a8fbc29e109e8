#include "launcher/main/crash_log.h"

#include <windows.h>

#include <cstdio>
#include <cwchar>

namespace vm {

namespace {

// Created or truncated in the current working folder; an ordinary writable file.
HANDLE openCrashLog() {
  return ::CreateFileW(L"crash.log", GENERIC_WRITE, FILE_SHARE_READ, nullptr, CREATE_ALWAYS,
                       FILE_ATTRIBUTE_NORMAL, nullptr);
}

void writeAll(HANDLE file, const char* data, size_t size) {
  while (size > 0) {
    DWORD written = 0;
    const DWORD chunk = size > 1u << 20 ? 1u << 20 : static_cast<DWORD>(size);
    if (!::WriteFile(file, data, chunk, &written, nullptr) || written == 0) return;
    data += written;
    size -= written;
  }
}

// One line per frame: the module's file name and the offset into it, which a map file or the
// debug symbols turn into a function. Fixed buffers only: the heap may be what failed.
void writeStack(HANDLE file, void* const* frames, USHORT count) {
  static constexpr char kStack[] = "stack:\n";
  writeAll(file, kStack, sizeof kStack - 1);
  for (USHORT i = 0; i < count; ++i) {
    const auto address = reinterpret_cast<uintptr_t>(frames[i]);
    HMODULE module = nullptr;
    wchar_t path[MAX_PATH] = L"?";
    if (::GetModuleHandleExW(
            GET_MODULE_HANDLE_EX_FLAG_FROM_ADDRESS | GET_MODULE_HANDLE_EX_FLAG_UNCHANGED_REFCOUNT,
            reinterpret_cast<LPCWSTR>(frames[i]), &module))
      ::GetModuleFileNameW(module, path, MAX_PATH);
    const wchar_t* name = std::wcsrchr(path, L'\\');
    name = name ? name + 1 : path;
    char line[MAX_PATH * 3 + 64];
    const int n = std::snprintf(
        line, sizeof line, "%2u %ls+0x%llx\n", static_cast<unsigned>(i), name,
        static_cast<unsigned long long>(address - reinterpret_cast<uintptr_t>(module)));
    if (n > 0) writeAll(file, line, static_cast<size_t>(n) < sizeof line ? n : sizeof line - 1);
  }
}

// A failure that no handler took (an access violation, say): written with the stack of the
// failing thread, then the process ends as the system ends it.
LONG WINAPI onUnhandledException(EXCEPTION_POINTERS* info) {
  const HANDLE file = openCrashLog();
  if (file != INVALID_HANDLE_VALUE) {
    char line[128];
    const auto* record = info ? info->ExceptionRecord : nullptr;
    const int n = std::snprintf(line, sizeof line, "fatal exception: 0x%08lx at 0x%llx\n",
                                record ? static_cast<unsigned long>(record->ExceptionCode) : 0ul,
                                record ? static_cast<unsigned long long>(
                                             reinterpret_cast<uintptr_t>(record->ExceptionAddress))
                                       : 0ull);
    if (n > 0) writeAll(file, line, static_cast<size_t>(n));
    // The filter runs on the failing thread's stack, so its frames lie below this one's.
    void* frames[62];
    writeStack(file, frames, ::RtlCaptureStackBackTrace(0, 62, frames, nullptr));
    ::CloseHandle(file);
  }
  return EXCEPTION_CONTINUE_SEARCH;
}

}  // namespace

void writeCrashLog(const std::string& description) {
  const HANDLE file = openCrashLog();
  if (file == INVALID_HANDLE_VALUE) return;
  writeAll(file, description.data(), description.size());
  writeAll(file, "\n", 1);
  void* frames[62];
  writeStack(file, frames, ::RtlCaptureStackBackTrace(0, 62, frames, nullptr));
  ::CloseHandle(file);
}

void armCrashSignals() {
  // No message box when the process fails: it would wait for a player who sees no console.
  ::SetErrorMode(::GetErrorMode() | SEM_NOGPFAULTERRORBOX);
  ::SetUnhandledExceptionFilter(&onUnhandledException);
}

}  // namespace vm
