#include "launcher/utils/windows/command_line.h"

namespace vm::windows {

void appendArgument(std::wstring& line, std::wstring_view argument) {
  if (!line.empty()) line += L' ';
  if (!argument.empty() && argument.find_first_of(L" \t\n\v\"") == std::wstring_view::npos) {
    line += argument;
    return;
  }
  line += L'"';
  size_t backslashes = 0;
  for (const wchar_t c : argument) {
    if (c == L'\\') {
      ++backslashes;
      continue;
    }
    // Backslashes are literal unless a quote follows them: then each one needs a twin, and the
    // quote itself one more backslash.
    if (c == L'"')
      line.append(backslashes * 2 + 1, L'\\');
    else
      line.append(backslashes, L'\\');
    backslashes = 0;
    line += c;
  }
  // The closing quote follows: the trailing backslashes must not escape it.
  line.append(backslashes * 2, L'\\');
  line += L'"';
}

Result<std::wstring> buildCommandLine(const std::vector<std::wstring>& argv) {
  if (argv.empty() || argv.front().empty()) return makeError("no program");
  for (const auto& argument : argv)
    if (argument.find(L'\0') != std::wstring::npos)
      return makeError("an argument holds a NUL character");
  if (argv.front().find(L'"') != std::wstring::npos)
    return makeError("the program path holds a quote");
  std::wstring line = L"\"" + argv.front() + L"\"";
  for (size_t i = 1; i < argv.size(); ++i) appendArgument(line, argv[i]);
  return line;
}

}  // namespace vm::windows
