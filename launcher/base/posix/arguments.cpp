/*
 * Copies argv into strings, leaving out the program name at index 0.
 */
#include "launcher/base/arguments.h"

namespace vm {

std::vector<std::string> programArguments(int argc, char** argv) {
  std::vector<std::string> args;
  for (int i = 1; i < argc; ++i) args.emplace_back(argv[i]);
  return args;
}

}  // namespace vm
