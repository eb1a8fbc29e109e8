/*
 * Turns the process's own wide command line into UTF-8 arguments, paying no heed to the narrow
 * ones passed in and leaving out the program name.
 */
#include "launcher/base/arguments.h"

#include <windows.h>
// After windows.h, which it needs.
#include <shellapi.h>

#include "launcher/base/windows/utf16.h"

namespace vm {

std::vector<std::string> programArguments(int, char**) {
  std::vector<std::string> args;
  int count = 0;
  wchar_t** wide = ::CommandLineToArgvW(::GetCommandLineW(), &count);
  if (!wide) return args;
  for (int i = 1; i < count; ++i) args.push_back(fromUTF16(wide[i]));
  ::LocalFree(wide);
  return args;
}

}  // namespace vm
