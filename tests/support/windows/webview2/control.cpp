#include "control.h"

#include <windows.h>

#include <atomic>
#include <cstdlib>
#include <cstring>
#include <mutex>

#include "com.h"
#include "launcher/base/json.h"

namespace standin {

const std::wstring& controlFolder() {
  // Read at first use and then fixed: a later change of the variable has no effect.
  static const std::wstring folder = [] {
    const wchar_t* value = _wgetenv(L"VELLMARCH_WV2_STANDIN");
    return std::wstring(value ? value : L"");
  }();
  return folder;
}

// Does not check for an empty folder, which would give a path at the drive's root; callers check
// controlFolder first.
std::wstring controlFile(const wchar_t* name) {
  return controlFolder() + L"\\" + name;
}

void record(const std::string& line) {
  static std::mutex lock;
  if (controlFolder().empty()) return;
  const std::scoped_lock held(lock);
  // Opened for each line, shared, so that a test reads the record whenever it likes.
  HANDLE file = ::CreateFileW(controlFile(L"calls.log").c_str(), FILE_APPEND_DATA,
                              FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr,
                              OPEN_ALWAYS, FILE_ATTRIBUTE_NORMAL, nullptr);
  if (file == INVALID_HANDLE_VALUE) return;
  const std::string text = line + "\n";
  DWORD written = 0;
  ::WriteFile(file, text.data(), static_cast<DWORD>(text.size()), &written, nullptr);
  ::CloseHandle(file);
}

// Opens the file at each call, so a version installed while the process runs is seen by the next
// call.
std::optional<std::string> installedVersion() {
  if (controlFolder().empty()) return std::nullopt;
  HANDLE file = ::CreateFileW(controlFile(L"version.txt").c_str(), GENERIC_READ,
                              FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr,
                              OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr);
  if (file == INVALID_HANDLE_VALUE) return std::nullopt;
  char buffer[256];
  DWORD got = 0;
  const BOOL ok = ::ReadFile(file, buffer, sizeof buffer, &got, nullptr);
  ::CloseHandle(file);
  if (!ok) return std::nullopt;
  std::string text(buffer, got);
  // "120.0.2210.91\r\n" gives "120.0.2210.91". An empty file gives "", which is not the same as
  // nullopt.
  text = text.substr(0, text.find_first_of("\r\n"));
  return text;
}

std::string quoted(const std::string& text) {
  return vm::json::write(text);
}

std::string quoted(const wchar_t* text) {
  return text ? quoted(utf8(text)) : "null";
}

// The size counts the terminator: "ab" takes 3 wide characters, 6 bytes. Null means the allocation
// failed, which giveString turns into E_OUTOFMEMORY.
LPWSTR taskString(const std::wstring& text) {
  const size_t bytes = (text.size() + 1) * sizeof(wchar_t);
  auto* copy = static_cast<LPWSTR>(::CoTaskMemAlloc(bytes));
  if (copy) std::memcpy(copy, text.c_str(), bytes);
  return copy;
}

HRESULT giveString(LPWSTR* out, const std::wstring& text) {
  if (!out) return E_POINTER;
  *out = taskString(text);
  return *out ? S_OK : E_OUTOFMEMORY;
}

std::string utf8(const std::wstring& text) {
  // The conversion call fails on a length of 0, so empty text is answered here. Otherwise the
  // first call measures and the second fills; with an explicit length no terminator is added.
  if (text.empty()) return {};
  const int n = ::WideCharToMultiByte(CP_UTF8, 0, text.data(), static_cast<int>(text.size()),
                                      nullptr, 0, nullptr, nullptr);
  std::string out(static_cast<size_t>(n), '\0');
  ::WideCharToMultiByte(CP_UTF8, 0, text.data(), static_cast<int>(text.size()), out.data(), n,
                        nullptr, nullptr);
  return out;
}

std::wstring wide(const std::string& text) {
  if (text.empty()) return {};
  const int n =
      ::MultiByteToWideChar(CP_UTF8, 0, text.data(), static_cast<int>(text.size()), nullptr, 0);
  std::wstring out(static_cast<size_t>(n), L'\0');
  ::MultiByteToWideChar(CP_UTF8, 0, text.data(), static_cast<int>(text.size()), out.data(), n);
  return out;
}

// Leaves a trace in calls.log, so a test can see which unsupported method was called.
HRESULT notImplemented(const char* method) {
  record(std::string(method) + " E_NOTIMPL");
  return E_NOTIMPL;
}

int64_t nextToken() {
  // The atomic increment gives concurrent callers different tokens, beginning with 1000.
  static std::atomic<int64_t> next{1000};
  return next++;
}

HRESULT acceptHandler(EventRegistrationToken* token) {
  if (!token) return E_POINTER;
  token->value = nextToken();
  return S_OK;
}

}  // namespace standin
