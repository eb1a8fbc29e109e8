#pragma once
#include <string>
#include <vector>

namespace vm {

// A program's arguments after its own name, as UTF-8 text. Windows hands `argv` over in the
// system's code page, so there the command line is split again from its UTF-16 form, by the
// system's own rules.
std::vector<std::string> programArguments(int argc, char** argv);

}  // namespace vm
