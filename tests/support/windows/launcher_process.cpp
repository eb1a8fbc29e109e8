// The real launcher started as a child process, with CreateProcessW, in a job of its own that
// ends it with the test.
#include <windows.h>

#include <cwctype>

#include "launcher/base/windows/utf16.h"
#include "launcher/utils/windows/command_line.h"
#include "launcher_slot.h"
#include "test_support.h"
#include "tests/support/windows/standard_streams.h"

namespace vm::test {

namespace {

struct Process {
  LauncherSlot slot;  // taken before the launcher starts, given back once it has ended
  HANDLE job = ::CreateJobObjectW(nullptr, nullptr);
  HANDLE process = nullptr;
  ~Process() {
    if (process) {
      ::TerminateProcess(process, 137);
      ::WaitForSingleObject(process, INFINITE);
      ::CloseHandle(process);
    }
    if (job) ::CloseHandle(job);
  }
};

std::wstring upper(std::wstring text) {
  for (auto& c : text) c = static_cast<wchar_t>(std::towupper(c));
  return text;
}

// The test's environment with `overrides`, as a block for CreateProcessW. Names are compared
// without case, as Windows compares them, and the block is sorted as Windows keeps it.
std::wstring environmentBlock(const std::map<std::string, std::string>& overrides) {
  std::map<std::wstring, std::wstring> vars;  // upper-case name -> "Name=value"
  if (wchar_t* strings = ::GetEnvironmentStringsW()) {
    for (const wchar_t* entry = strings; *entry; entry += std::wcslen(entry) + 1) {
      const std::wstring text = entry;
      // Names may begin with '=' (the per-drive folders): the separator is the next one.
      const size_t eq = text.find(L'=', 1);
      if (eq != std::wstring::npos) vars[upper(text.substr(0, eq))] = text;
    }
    ::FreeEnvironmentStringsW(strings);
  }
  for (const auto& [name, value] : overrides)
    vars[upper(toUTF16Ptr(name))] = toUTF16Ptr(name) + L"=" + toUTF16Ptr(value);
  std::wstring block;
  for (const auto& [key, entry] : vars) block += entry + L'\0';
  block += L'\0';
  return block;
}

}  // namespace

LauncherProcess::LauncherProcess(const TempDir& dir, std::map<std::string, std::string> env,
                                 std::vector<std::string> args, std::string cwd) {
  const fs::path exe = prepare(dir);
  auto owned = std::make_shared<Process>();
  native_ = owned;
  if (!owned->job) return;
  // Whatever is left of the launcher ends with the job's handle: a test that crashed leaves no
  // launcher behind holding the single-instance mutex.
  JOBOBJECT_EXTENDED_LIMIT_INFORMATION limits{};
  limits.BasicLimitInformation.LimitFlags = JOB_OBJECT_LIMIT_KILL_ON_JOB_CLOSE;
  ::SetInformationJobObject(owned->job, JobObjectExtendedLimitInformation, &limits, sizeof limits);

  std::map<std::string, std::string> vars{
      {"VELLMARCH_SHELL", "browser"},
      {"VELLMARCH_BROWSER_URL_FILE", urlFile_},
      {"VELLMARCH_WAKE_PORT", std::to_string(freePort())},
  };
  for (auto& [k, v] : env) vars[k] = v;
  urlFile_ = vars["VELLMARCH_BROWSER_URL_FILE"];  // a test may name a URL file of its own
  std::wstring environment = environmentBlock(vars);

  std::vector<std::wstring> argv{exe.wstring()};
  for (auto& a : args) argv.push_back(toUTF16Ptr(a));
  auto line = windows::buildCommandLine(argv);
  if (!line) return;

  // Not the test's own output: a launcher left behind would hold it open.
  const HANDLE in = inheritable(L"NUL", GENERIC_READ, OPEN_EXISTING);
  const HANDLE out = inheritable(L"NUL", GENERIC_WRITE, OPEN_EXISTING);
  const HANDLE err = inheritable(fs::path(stderrPath_).wstring(), GENERIC_WRITE, CREATE_ALWAYS);
  STARTUPINFOW startup = startupWithStreams(in, out, err);
  const std::wstring workdir = cwd.empty() ? dir.path().wstring() : fs::path(cwd).wstring();
  PROCESS_INFORMATION info{};
  // Suspended until it is in the job, so that nothing it starts escapes the job.
  if (::CreateProcessW(exe.wstring().c_str(), line->data(), nullptr, nullptr, TRUE,
                       CREATE_SUSPENDED | CREATE_UNICODE_ENVIRONMENT | CREATE_NO_WINDOW,
                       environment.data(), workdir.c_str(), &startup, &info)) {
    ::AssignProcessToJobObject(owned->job, info.hProcess);
    ::ResumeThread(info.hThread);
    ::CloseHandle(info.hThread);
    owned->process = info.hProcess;
    pid_ = static_cast<int>(info.dwProcessId);
  }
  for (HANDLE h : {in, out, err})
    if (h != INVALID_HANDLE_VALUE) ::CloseHandle(h);
}

LauncherProcess::~LauncherProcess() = default;  // Process ends what is left of the launcher

int LauncherProcess::wait(std::chrono::milliseconds limit) {
  if (exitCode_ >= 0) return exitCode_;
  const auto* owned = static_cast<const Process*>(native_.get());
  if (!owned || !owned->process) return -1;
  if (::WaitForSingleObject(owned->process, static_cast<DWORD>(limit.count())) != WAIT_OBJECT_0)
    return -1;
  DWORD code = 0;
  if (!::GetExitCodeProcess(owned->process, &code)) return -1;
  exitCode_ = static_cast<int>(code);
  return exitCode_;
}

void LauncherProcess::signal(int) {
  const auto* owned = static_cast<const Process*>(native_.get());
  if (owned && owned->process) ::TerminateProcess(owned->process, 137);
}

}  // namespace vm::test
