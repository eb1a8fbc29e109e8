#pragma once
// A program run for what it says: started as Platform::runAndWait starts one (an argument
// vector, never a shell; standard input on the null device), with its standard output and
// error kept for the caller, for tools that pass a helper program's failure on to their user.
#include <string>
#include <vector>

#include "launcher/base/result.h"

namespace vm {

struct ProgramRun {
  int status = -1;     // the exit status; 128 + the signal for a program a signal ended
  std::string output;  // standard output and error as written, interleaved
};

// An error only when the program could not be started or waited for.
Result<ProgramRun> runCollectingOutput(const std::vector<std::string>& argv);

}  // namespace vm
