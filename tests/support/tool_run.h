#pragma once
// A command-line tool run as its user runs it: an argument vector (never a shell line), the
// standard input empty, the standard output and error kept for the test to read.
#include <filesystem>
#include <string>
#include <vector>

namespace vm::test {

struct ToolRun {
  int code = -1;  // the exit status; -1 when the tool could not be started
  std::string out;
  std::string err;
};

// Runs argv[0] (a path, UTF-8) with the arguments (UTF-8) and waits; its output goes through
// files in `scratch`, which must exist.
ToolRun runTool(const std::vector<std::string>& argv, const std::filesystem::path& scratch);

}  // namespace vm::test
