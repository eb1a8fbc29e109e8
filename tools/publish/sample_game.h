#pragma once
// A sample game for the demo and for trying a content server: data files of a chosen number
// and size, and a small Game.exe that records how it was started.
#include <cstdint>
#include <string>

#include "launcher/base/result.h"

namespace vm::publish {

struct SampleOptions {
  std::string outFolder;  // becomes the game folder: Game/Binaries/Win64/Game.exe and data
  int64_t files = 0;      // data files besides Game.exe
  int64_t sizeBytes = 0;  // bytes of each data file
  int seconds = 3;        // how long the sample Game.exe runs
};

// Data files hold deterministic bytes, so two runs give the same tree and the same CRCs.
Result<void> makeSampleGame(const SampleOptions& options);

// The text of the sample Game.exe: a POSIX shell script that writes its $0 and arguments, one
// per line, to "last-start.txt" beside itself and ends after `seconds`.
std::string sampleGameScript(int seconds);

}  // namespace vm::publish
