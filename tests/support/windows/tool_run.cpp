/*
 * Runs a command to its end as a child process and returns its exit code and both outputs. The
 * child reads from NUL and writes to two files in the scratch folder, read back once it has
 * exited; unlike a pipe, a file can't fill up and block it. The file names are fixed, so runs at
 * the same time need scratch folders of their own.
 */
#include "tests/support/tool_run.h"

#include <windows.h>

#include "launcher/base/windows/utf16.h"
#include "launcher/utils/windows/command_line.h"
#include "tests/support/test_support.h"
#include "tests/support/windows/standard_streams.h"

namespace vm::test {

ToolRun runTool(const std::vector<std::string>& argv, const std::filesystem::path& scratch) {
  ToolRun run;
  if (argv.empty()) return run;
  std::vector<std::wstring> wide;
  for (const auto& a : argv) wide.push_back(toUTF16Ptr(a));
  auto line = windows::buildCommandLine(wide);
  if (!line) return run;
  const std::filesystem::path outPath = scratch / "tool-stdout";
  const std::filesystem::path errPath = scratch / "tool-stderr";
  const HANDLE in = inheritable(L"NUL", GENERIC_READ, OPEN_EXISTING);
  const HANDLE out = inheritable(outPath.wstring(), GENERIC_WRITE, CREATE_ALWAYS);
  const HANDLE err = inheritable(errPath.wstring(), GENERIC_WRITE, CREATE_ALWAYS);
  STARTUPINFOW startup = startupWithStreams(in, out, err);
  PROCESS_INFORMATION info{};
  const bool started = ::CreateProcessW(wide[0].c_str(), line->data(), nullptr, nullptr, TRUE,
                                        CREATE_NO_WINDOW, nullptr, nullptr, &startup, &info);
  // The child has inherited copies by now, so the parent's close whether or not it started.
  for (HANDLE h : {in, out, err})
    if (h != INVALID_HANDLE_VALUE) ::CloseHandle(h);
  if (!started) return run;
  ::CloseHandle(info.hThread);
  ::WaitForSingleObject(info.hProcess, INFINITE);
  DWORD code = 0;
  if (::GetExitCodeProcess(info.hProcess, &code)) run.code = static_cast<int>(code);
  ::CloseHandle(info.hProcess);
  run.out = readFile(outPath);
  run.err = readFile(errPath);
  return run;
}

}  // namespace vm::test
