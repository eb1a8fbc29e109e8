/*
 * Builds command lines from argument lists and lets CommandLineToArgvW take them apart again, so
 * the system's parser decides whether the quoting is right. Exact text is compared only for simple
 * arguments, and input that has no faithful form must be refused. The last test starts real system
 * programs through Platform and looks at the exit code or the error.
 */
#include "launcher/utils/windows/command_line.h"

#include <gtest/gtest.h>
#include <windows.h>
// After windows.h, which it needs.
#include <shellapi.h>

#include <string>
#include <vector>

#include "launcher/utils/platform.h"

namespace vm::test {
namespace {

// What the system's own splitter makes of a command line.
std::vector<std::wstring> split(const std::wstring& line) {
  int count = 0;
  wchar_t** args = ::CommandLineToArgvW(line.c_str(), &count);
  std::vector<std::wstring> out;
  // An empty result cannot pass for success, since the lists compared with it hold at least the
  // program.
  if (!args) return out;
  for (int i = 0; i < count; ++i) out.emplace_back(args[i]);
  ::LocalFree(args);
  return out;
}

TEST(WindowsCommandLine, EveryArgumentComesBackAsItsText) {
  const std::vector<std::wstring> cases = {
      L"plain",
      L"two words",
      L"tab\there",
      L"",
      L"\"",
      L"say \"hi\"",
      L"a\\b\\c",
      L"ends\\",
      L"ends in space\\",
      L"two\\\\",
      L"\\\"",
      L"\\\\\"quoted\\\\\"",
      L"-userdir=\"C:\\Vellmarch Data\\game\"",
      L"-userdir=\"C:\\data\\game\\\"",
      L"\\\\server\\share\\folder\\",
      L"line\nbreak",
      L"\xe4\x4e2d\xd83d\xde00",
  };
  // The space in the path forces quotes around the program, which the splitter reads by simpler
  // rules than the arguments after it.
  const std::wstring program = L"C:\\Program Files\\Vellmarch\\Game.exe";
  std::vector<std::wstring> argv = {program};
  argv.insert(argv.end(), cases.begin(), cases.end());
  auto line = windows::buildCommandLine(argv);
  ASSERT_TRUE(line) << line.error().message;
  EXPECT_EQ(split(*line), argv) << std::string(line->begin(), line->end());

  // And each one alone, where its neighbours cannot hide a quoting fault.
  for (const auto& c : cases) {
    // The trailing argument exposes a quote left open: if the last backslash of "ends in space\"
    // were not doubled, it would escape the closing quote and L"next" would run into the same
    // argument.
    auto single = windows::buildCommandLine({program, c, L"next"});
    ASSERT_TRUE(single);
    EXPECT_EQ(split(*single), (std::vector<std::wstring>{program, c, L"next"}))
        << std::string(single->begin(), single->end());
  }
}

TEST(WindowsCommandLine, SimpleArgumentsStayUnquoted) {
  std::wstring line;
  windows::appendArgument(line, L"-FeatureLevelES31");
  windows::appendArgument(line, L"-ChannelID=tamblin");
  EXPECT_EQ(line, L"-FeatureLevelES31 -ChannelID=tamblin");
}

TEST(WindowsCommandLine, RefusesWhatCannotBeWritten) {
  EXPECT_FALSE(windows::buildCommandLine({}));
  // Backslash does not escape a quote within the program name, so this name has no spelling.
  EXPECT_FALSE(windows::buildCommandLine({L"C:\\a\"b.exe"}));
  // The explicit length keeps the NUL in the string; in a command line it would end the text after
  // x.
  EXPECT_FALSE(windows::buildCommandLine({L"C:\\a.exe", std::wstring(L"x\0y", 3)}));
}

std::string systemTool(const char* name) {
  wchar_t folder[MAX_PATH];
  const UINT n = ::GetSystemDirectoryW(folder, MAX_PATH);
  std::string out;
  for (UINT i = 0; i < n; ++i) out += static_cast<char>(folder[i]);  // ASCII on every system
  return out + "\\" + name;
}

TEST(WindowsProcess, AnswersTheChildsExitCodeAndStartFailures) {
  Platform platform;
  auto code = platform.runAndWait({systemTool("cmd.exe"), "/c", "exit 7"});
  ASSERT_TRUE(code) << code.error().message;
  EXPECT_EQ(*code, 7);
  auto missing = platform.runAndWait({systemTool("no-such-tool.exe")});
  EXPECT_FALSE(missing);
}

}  // namespace
}  // namespace vm::test
