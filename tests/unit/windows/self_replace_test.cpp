// The self-replace on an executable that runs while its file is replaced.
#include "launcher/utils/self_replace.h"

#include <gtest/gtest.h>
#include <windows.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <sstream>

#include "launcher/base/path.h"

namespace vm::test {
namespace {

namespace fs = std::filesystem;

std::string readAll(const fs::path& path) {
  std::ifstream in(path, std::ios::binary);
  std::stringstream text;
  text << in.rdbuf();
  return text.str();
}

std::vector<std::string> namesIn(const fs::path& folder) {
  std::vector<std::string> names;
  for (const auto& e : fs::directory_iterator(folder))
    names.push_back(path::toUtf8(e.path().filename()));
  std::sort(names.begin(), names.end());
  return names;
}

struct RunningCopy {
  // A folder per test: ctest runs the tests of this file at the same time.
  fs::path folder = fs::temp_directory_path() /
                    (L"vellmarch-self-replace-\u00e4-" + std::to_wstring(::GetCurrentProcessId()));
  fs::path target = folder / L"launcher.exe";
  PROCESS_INFORMATION process{};
  RunningCopy() {
    fs::remove_all(folder);
    fs::create_directories(folder);
    wchar_t system[MAX_PATH];
    const UINT n = ::GetSystemDirectoryW(system, MAX_PATH);
    fs::copy_file(fs::path(std::wstring(system, n)) / L"cmd.exe", target);
    // Started and held suspended: its file is the image of a running process.
    STARTUPINFOW startup{};
    startup.cb = sizeof startup;
    std::wstring line = L"\"" + target.wstring() + L"\"";
    EXPECT_TRUE(::CreateProcessW(target.c_str(), line.data(), nullptr, nullptr, FALSE,
                                 CREATE_SUSPENDED, nullptr, nullptr, &startup, &process));
  }
  ~RunningCopy() {
    if (process.hProcess) {
      ::TerminateProcess(process.hProcess, 0);
      ::WaitForSingleObject(process.hProcess, INFINITE);
      ::CloseHandle(process.hThread);
      ::CloseHandle(process.hProcess);
    }
    std::error_code ec;
    fs::remove_all(folder, ec);
  }
};

TEST(WindowsSelfReplace, ReplacesARunningExecutableAndRemovesTheOldOneLater) {
  RunningCopy running;
  const std::string fresh(300000, 'n');
  const fs::path source = running.folder / L"new.tmp";
  std::ofstream(source, std::ios::binary) << fresh;
  {
    auto content = file::openRead(path::toUtf8(source));
    ASSERT_TRUE(content);
    auto r = selfreplace::apply(*content, path::toUtf8(running.target));
    ASSERT_TRUE(r) << r.error().message;
  }
  EXPECT_EQ(readAll(running.target), fresh);
  auto names = namesIn(running.folder);
  ASSERT_EQ(names.size(), 3u);  // the old file aside, the new one in place, the source
  EXPECT_TRUE(names[0].starts_with(".launcher.exe.old-")) << names[0];

  // Once the old code no longer runs, the next start removes it.
  ::TerminateProcess(running.process.hProcess, 0);
  ::WaitForSingleObject(running.process.hProcess, INFINITE);
  selfreplace::removeLeftovers(path::toUtf8(running.target));
  EXPECT_EQ(namesIn(running.folder), (std::vector<std::string>{"launcher.exe", "new.tmp"}));
}

TEST(WindowsSelfReplace, AFailedSwapPutsTheOldFileBack) {
  RunningCopy running;
  const std::string old = readAll(running.target);
  const fs::path source = running.folder / L"new.tmp";
  std::ofstream(source, std::ios::binary) << "new";
  auto ops = selfreplace::systemFileOps();
  const auto rename = ops.rename;
  int calls = 0;
  // The second move (the new file into place) fails.
  ops.rename = [&](const char* from, const char* to) {
    return ++calls == 2 ? static_cast<int>(ERROR_ACCESS_DENIED) : rename(from, to);
  };
  auto content = file::openRead(path::toUtf8(source));
  ASSERT_TRUE(content);
  auto r = selfreplace::apply(*content, path::toUtf8(running.target), ops);
  ASSERT_FALSE(r);
  EXPECT_NE(r.error().message.find("replace"), std::string::npos) << r.error().message;
  EXPECT_EQ(readAll(running.target), old);
  EXPECT_EQ(namesIn(running.folder), (std::vector<std::string>{"launcher.exe", "new.tmp"}));
}

}  // namespace
}  // namespace vm::test
