// The stand-in program as a copy of the Game.exe helper, its orders in "<program>.orders".
#include "stand_in.h"

#include <windows.h>

#include "launcher/base/path.h"
#include "launcher/base/windows/system_error.h"
#include "test_support.h"

namespace vm::test {

void writeStandIn(const fs::path& program, const StandIn& s) {
  fs::create_directories(program.parent_path());
  fs::copy_file(WINDOWS_GAME_EXE, program, fs::copy_options::overwrite_existing);
  std::string orders;
  if (!s.record.empty()) orders += "record=" + path::toUtf8(s.record) + "\n";
  if (s.withProgram) orders += "program\n";
  if (!s.streams.empty()) orders += "streams=" + path::toUtf8(s.streams) + "\n";
  if (!s.hold.empty()) orders += "hold=" + path::toUtf8(s.hold) + "\n";
  orders += "exit=" + std::to_string(s.exitCode) + "\n";
  fs::path ordersFile = program;
  ordersFile += ".orders";
  writeFile(ordersFile, orders);
}

std::string programName(const std::string& stem) {
  return stem + ".exe";
}

std::string missingProgramError(const std::string& program) {
  return "CreateProcess " + program + ": " + windowsErrorText(ERROR_FILE_NOT_FOUND);
}

}  // namespace vm::test
