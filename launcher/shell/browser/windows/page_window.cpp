// The page in an app-mode window of the system's Edge: no tabs, no address bar, the size of the
// launcher's window. Edge runs with a profile folder of the launcher's own, so the process
// started is the window's own browser (not a handover to an Edge the user has open), and in a
// job that ends it, with every process it starts, when the launcher ends.
#include "launcher/shell/browser/page_window.h"

#include <windows.h>

#include <thread>

#include "launcher/base/windows/utf16.h"
#include "launcher/utils/windows/command_line.h"

namespace vm::shell {

namespace {

constexpr wchar_t kEdgeKey[] =
    L"SOFTWARE\\Microsoft\\Windows\\CurrentVersion\\App Paths\\msedge.exe";

// Edge's path as its installer registers it, for all users or for this one.
std::wstring findEdge() {
  for (HKEY root : {HKEY_LOCAL_MACHINE, HKEY_CURRENT_USER}) {
    DWORD size = 0;
    if (::RegGetValueW(root, kEdgeKey, nullptr, RRF_RT_REG_SZ, nullptr, nullptr, &size) !=
            ERROR_SUCCESS ||
        size < sizeof(wchar_t))
      continue;
    std::wstring path(size / sizeof(wchar_t), L'\0');
    if (::RegGetValueW(root, kEdgeKey, nullptr, RRF_RT_REG_SZ, nullptr, path.data(), &size) !=
        ERROR_SUCCESS)
      continue;
    path.resize(wcsnlen(path.c_str(), path.size()));
    if (!path.empty() && ::GetFileAttributesW(path.c_str()) != INVALID_FILE_ATTRIBUTES) return path;
  }
  return {};
}

// %LOCALAPPDATA%\Vellmarch\WindowProfile, made when missing.
std::wstring profileFolder() {
  wchar_t base[MAX_PATH];
  const DWORD n = ::GetEnvironmentVariableW(L"LOCALAPPDATA", base, MAX_PATH);
  if (n == 0 || n >= MAX_PATH) return {};
  std::wstring folder = std::wstring(base, n) + L"\\Vellmarch";
  ::CreateDirectoryW(folder.c_str(), nullptr);
  folder += L"\\WindowProfile";
  ::CreateDirectoryW(folder.c_str(), nullptr);
  return folder;
}

// The window counts as closed once no process of the job is left: Edge may hand its window
// to a process it starts itself, so its first process ending says nothing yet.
class EdgeWindow : public PageWindow {
 public:
  EdgeWindow(HANDLE job, HANDLE port, std::function<void()> closed) : job_(job), port_(port) {
    watcher_ = std::thread([this, closed = std::move(closed)] {
      DWORD message = 0;
      ULONG_PTR key = 0;
      LPOVERLAPPED detail = nullptr;
      while (::GetQueuedCompletionStatus(port_, &message, &key, &detail, INFINITE)) {
        if (key == kStopKey) return;
        if (message == JOB_OBJECT_MSG_ACTIVE_PROCESS_ZERO) {
          closed();
          return;
        }
      }
    });
  }

  ~EdgeWindow() override {
    ::PostQueuedCompletionStatus(port_, 0, kStopKey, nullptr);
    watcher_.join();
    ::TerminateJobObject(job_, 0);
    ::CloseHandle(job_);
    ::CloseHandle(port_);
  }

  static constexpr ULONG_PTR kJobKey = 1, kStopKey = 2;

 private:
  HANDLE job_;
  HANDLE port_;
  std::thread watcher_;
};

Result<std::unique_ptr<PageWindow>> openEdge(const std::string& url, const WindowOptions& options,
                                             std::function<void()> closed) {
  const std::wstring edge = findEdge();
  if (edge.empty()) return makeError("no Edge found");
  const std::wstring profile = profileFolder();
  if (profile.empty()) return makeError("no folder for the window's profile");
  auto line = windows::buildCommandLine({
      edge,
      L"--app=" + toUTF16Ptr(url),
      L"--window-size=" + std::to_wstring(options.width) + L"," + std::to_wstring(options.height),
      L"--user-data-dir=" + profile,
      L"--no-first-run",
      L"--no-default-browser-check",
  });
  if (!line) return line.error();

  HANDLE job = ::CreateJobObjectW(nullptr, nullptr);
  if (!job) return makeError("Edge: no job object");
  JOBOBJECT_EXTENDED_LIMIT_INFORMATION limits{};
  limits.BasicLimitInformation.LimitFlags = JOB_OBJECT_LIMIT_KILL_ON_JOB_CLOSE;
  ::SetInformationJobObject(job, JobObjectExtendedLimitInformation, &limits, sizeof limits);
  // The job reports on this port when its last process has ended.
  HANDLE port = ::CreateIoCompletionPort(INVALID_HANDLE_VALUE, nullptr, 0, 1);
  JOBOBJECT_ASSOCIATE_COMPLETION_PORT association{};
  association.CompletionKey = reinterpret_cast<PVOID>(EdgeWindow::kJobKey);
  association.CompletionPort = port;
  if (!port || !::SetInformationJobObject(job, JobObjectAssociateCompletionPortInformation,
                                          &association, sizeof association)) {
    if (port) ::CloseHandle(port);
    ::CloseHandle(job);
    return makeError("Edge: no watch of its processes");
  }

  STARTUPINFOW startup{};
  startup.cb = sizeof startup;
  PROCESS_INFORMATION info{};
  // Suspended until it is in the job, so that none of its own processes escapes it.
  if (!::CreateProcessW(edge.c_str(), line->data(), nullptr, nullptr, FALSE,
                        CREATE_SUSPENDED | CREATE_UNICODE_ENVIRONMENT, nullptr, nullptr, &startup,
                        &info)) {
    ::CloseHandle(port);
    ::CloseHandle(job);
    return makeError("Edge: cannot start (" + std::to_string(::GetLastError()) + ")");
  }
  if (!::AssignProcessToJobObject(job, info.hProcess)) {
    ::TerminateProcess(info.hProcess, 1);
    ::CloseHandle(info.hThread);
    ::CloseHandle(info.hProcess);
    ::CloseHandle(port);
    ::CloseHandle(job);
    return makeError("Edge: cannot own its process (" + std::to_string(::GetLastError()) + ")");
  }
  ::ResumeThread(info.hThread);
  ::CloseHandle(info.hThread);
  ::CloseHandle(info.hProcess);
  return std::unique_ptr<PageWindow>(std::make_unique<EdgeWindow>(job, port, std::move(closed)));
}

}  // namespace

PageWindowOpener systemPageWindow() {
  return &openEdge;
}

}  // namespace vm::shell
