/*
 * Answers the launcher's questions about the running system (its own path, free disk space,
 * version, temporary folder) and runs other programs to their end. runAndWait is the involved
 * part: it converts the arguments, builds one command line, connects the child's standard streams
 * to the null device and limits inheritance to those handles. Handle and InheritList release what
 * they hold on every return path.
 */
#include <windows.h>

#include "launcher/base/windows/system_error.h"
#include "launcher/base/windows/utf16.h"
#include "launcher/utils/platform.h"
#include "launcher/utils/windows/command_line.h"

namespace vm {

namespace {

// An owned kernel handle.
class Handle {
 public:
  // CreateFileW reports failure as INVALID_HANDLE_VALUE, other calls as null; folding both into
  // null leaves one test for the destructor and operator bool.
  explicit Handle(HANDLE h = nullptr) : h_(h == INVALID_HANDLE_VALUE ? nullptr : h) {}
  ~Handle() {
    if (h_) ::CloseHandle(h_);
  }
  Handle(const Handle&) = delete;
  Handle& operator=(const Handle&) = delete;
  HANDLE get() const { return h_; }
  explicit operator bool() const { return h_ != nullptr; }

 private:
  HANDLE h_;
};

Handle openNullDevice(DWORD access) {
  // TRUE makes the handle inheritable, which a handle must be to stand in an InheritList.
  SECURITY_ATTRIBUTES inherit{sizeof inherit, nullptr, TRUE};
  return Handle(::CreateFileW(L"NUL", access, FILE_SHARE_READ | FILE_SHARE_WRITE, &inherit,
                              OPEN_EXISTING, 0, nullptr));
}

// Only the null device's handles pass to the child: handles of libraries that happen to be
// inheritable (sockets, pipes) stay with the launcher.
class InheritList {
 public:
  // The attribute list keeps the pointer to `handles`, not a copy, so the caller's array must live
  // until this object is destroyed. The first call is expected to fail: it only fills in the size
  // to allocate. A failure later on leaves get() null.
  explicit InheritList(HANDLE* handles, size_t count) {
    SIZE_T size = 0;
    ::InitializeProcThreadAttributeList(nullptr, 1, 0, &size);
    storage_.resize(size);
    list_ = reinterpret_cast<LPPROC_THREAD_ATTRIBUTE_LIST>(storage_.data());
    if (!::InitializeProcThreadAttributeList(list_, 1, 0, &size)) {
      list_ = nullptr;
      return;
    }
    if (!::UpdateProcThreadAttribute(list_, 0, PROC_THREAD_ATTRIBUTE_HANDLE_LIST, handles,
                                     count * sizeof(HANDLE), nullptr, nullptr)) {
      ::DeleteProcThreadAttributeList(list_);
      list_ = nullptr;
    }
  }
  ~InheritList() {
    if (list_) ::DeleteProcThreadAttributeList(list_);
  }
  // A copy's list_ would point into the other object's storage_, and the list would be deleted
  // twice.
  InheritList(const InheritList&) = delete;
  InheritList& operator=(const InheritList&) = delete;
  LPPROC_THREAD_ATTRIBUTE_LIST get() const { return list_; }

 private:
  std::string storage_;
  LPPROC_THREAD_ATTRIBUTE_LIST list_ = nullptr;
};

// The colon counts too, so "C:tool.exe" is taken as a path and not searched for.
bool hasFolderPart(const std::string& program) {
  return program.find_first_of("\\/:") != std::string::npos;
}

}  // namespace

Result<std::string> Platform::executablePath() {
  std::wstring buffer(MAX_PATH, L'\0');
  for (;;) {
    const DWORD n = ::GetModuleFileNameW(nullptr, buffer.data(), static_cast<DWORD>(buffer.size()));
    if (n == 0) return makeError(lastErrorText("GetModuleFileNameW"));
    // A path that filled the buffer may have been cut short.
    if (n < buffer.size()) return fromUTF16(std::wstring_view(buffer.data(), n));
    // Doubling from 260 passes 16640 and reaches 33280, the last size tried, which exceeds the
    // longest path Windows supports.
    if (buffer.size() >= 32768) return makeError("GetModuleFileNameW: path too long");
    buffer.resize(buffer.size() * 2);
  }
}

Result<uint64_t> Platform::freeSpace(const std::string& folder) {
  const std::wstring path = toUTF16Ptr(folder);
  if (path.empty()) return makeError(folder + ": not a valid path");
  // This is the space available to the calling user, which a disk quota can make smaller than the
  // volume's free space.
  ULARGE_INTEGER available{};
  if (!::GetDiskFreeSpaceExW(path.c_str(), &available, nullptr, nullptr))
    return makeError(lastErrorText(folder));
  return static_cast<uint64_t>(available.QuadPart);
}

Result<int> Platform::runAndWait(const std::vector<std::string>& argv) {
  if (argv.empty()) return makeError("no program");
  std::vector<std::wstring> wide;
  for (const auto& a : argv) {
    wide.push_back(toUTF16Ptr(a));
    // An empty result from non-empty text means the conversion failed; an argument that was empty
    // to begin with is valid and passes.
    if (wide.back().empty() && !a.empty()) return makeError("spawn " + argv[0] + ": invalid text");
  }
  auto line = windows::buildCommandLine(wide);
  if (!line) return makeError("spawn " + argv[0] + ": " + line.error().message);

  Handle input = openNullDevice(GENERIC_READ);
  Handle output = openNullDevice(GENERIC_WRITE);
  if (!input || !output) return makeError(lastErrorText("spawn " + argv[0] + ": open NUL"));
  HANDLE inherited[] = {input.get(), output.get()};
  InheritList inherit(inherited, 2);
  if (!inherit.get()) return makeError(lastErrorText("spawn " + argv[0] + ": attributes"));

  STARTUPINFOEXW startup{};
  // The size of the extended structure, not of the STARTUPINFO inside it, goes with
  // EXTENDED_STARTUPINFO_PRESENT below.
  startup.StartupInfo.cb = sizeof startup;
  startup.StartupInfo.dwFlags = STARTF_USESTDHANDLES;
  startup.StartupInfo.hStdInput = input.get();
  startup.StartupInfo.hStdOutput = output.get();
  startup.StartupInfo.hStdError = output.get();
  startup.lpAttributeList = inherit.get();
  PROCESS_INFORMATION info{};
  // A full path is started as it is; a bare name is searched for as the system does. The child
  // keeps the launcher's working folder and environment.
  const wchar_t* application = hasFolderPart(argv[0]) ? wide[0].c_str() : nullptr;
  // CreateProcessW may write into the command line, hence the mutable data(). Inheritance has to
  // be TRUE for the handle list to work; the list then narrows it to the two null device handles.
  if (!::CreateProcessW(application, line->data(), nullptr, nullptr, TRUE,
                        EXTENDED_STARTUPINFO_PRESENT | CREATE_UNICODE_ENVIRONMENT, nullptr, nullptr,
                        &startup.StartupInfo, &info))
    return makeError(lastErrorText("CreateProcess " + argv[0]));
  Handle process(info.hProcess);
  Handle thread(info.hThread);
  // There is no time limit: the calling thread blocks until the child ends.
  if (::WaitForSingleObject(process.get(), INFINITE) != WAIT_OBJECT_0)
    return makeError(lastErrorText("wait " + argv[0]));
  DWORD code = 0;
  if (!::GetExitCodeProcess(process.get(), &code))
    return makeError(lastErrorText("exit code of " + argv[0]));
  // Exit codes are unsigned 32-bit values, so a crash such as 0xC0000005 comes out negative, as
  // -1073741819.
  return static_cast<int>(code);
}

std::string Platform::osVersion() {
  // The version the system itself reports, whatever the executable's manifest declares (the
  // documented calls answer the version the manifest names as the newest it knows).
  using GetVersionNumbers = void(WINAPI*)(DWORD*, DWORD*, DWORD*);
  const HMODULE ntdll = ::GetModuleHandleW(L"ntdll.dll");
  auto get = ntdll ? reinterpret_cast<GetVersionNumbers>(
                         reinterpret_cast<void*>(::GetProcAddress(ntdll, "RtlGetNtVersionNumbers")))
                   : nullptr;
  DWORD major = 0, minor = 0, build = 0;
  // If the function cannot be found, the numbers stay zero and the answer is "0.0.0".
  if (get) get(&major, &minor, &build);
  // The upper half of the build number carries flags (a checked build, for one).
  return std::to_string(major) + "." + std::to_string(minor) + "." + std::to_string(build & 0xFFFF);
}

std::string Platform::osName() {
  return "windows";
}

std::string Platform::tempFolder() {
  wchar_t buffer[MAX_PATH + 2];
  const DWORD n = ::GetTempPathW(MAX_PATH + 2, buffer);
  // When the buffer is too small the call returns the size it needs, so a large result is no path
  // length.
  if (n == 0 || n > MAX_PATH + 1) return "C:\\Windows\\Temp";
  std::wstring_view path(buffer, n);
  // "C:\Temp\" loses its last separator, but "C:\" keeps it, since "C:" alone would mean the
  // current folder on that drive.
  if (path.size() > 3 && (path.back() == L'\\' || path.back() == L'/')) path.remove_suffix(1);
  return fromUTF16(path);
}

}  // namespace vm
