#pragma once
// Page files read from a folder instead of the executable: lets test builds run the desktop
// shell against a page of their own.
#include <string>

#include "launcher/shell/shell.h"

namespace vm {

// Files are read on first request and kept for the rest of the run. Request paths that would
// leave the folder (a ".." part, a NUL byte, a backslash) find nothing.
shell::PageFiles pageFilesFromFolder(std::string folder);

}  // namespace vm
