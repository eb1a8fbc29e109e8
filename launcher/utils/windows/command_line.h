#pragma once
// Command lines for CreateProcessW. A Windows program receives one string and splits it itself;
// nearly every program (the C runtime's startup, CommandLineToArgvW) splits it by the same rules,
// so each argument is written such that those rules give back exactly its text.
#include <string>
#include <string_view>
#include <vector>

#include "launcher/base/result.h"

namespace vm::windows {

// Appends one argument (not the program) to `line`, with a separating space when `line` is not
// empty. An argument without spaces, tabs, line breaks or quotes goes as it is; any other is
// enclosed in quotes, a quote inside escaped by a backslash and the backslashes before a quote
// (or before the closing one) doubled.
void appendArgument(std::wstring& line, std::wstring_view argument);

// The whole command line: the program, then the arguments. The program is read by other rules
// (up to the next quote, no escapes), so it is always enclosed in quotes; a program path
// holding a quote cannot be written and is refused, as is a NUL in any argument.
Result<std::wstring> buildCommandLine(const std::vector<std::wstring>& argv);

}  // namespace vm::windows
