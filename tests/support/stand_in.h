#pragma once
// A program standing in for one the launcher starts (the game, a system tool): it records how
// it was started and ends as it is told. A shell script on POSIX systems; on Windows a copy of
// the Game.exe helper (tests/support/windows/game_exe.c) with its orders in a file beside it.
#include <filesystem>
#include <memory>
#include <string>

namespace vm::test {

struct StandIn {
  std::filesystem::path record;   // its arguments are appended here, one a line
  bool withProgram = true;        // argv[0] comes first in the record
  std::filesystem::path streams;  // when set: where its standard input, output and error lead,
                                  // one a line, "null" for the null device
  std::filesystem::path hold;     // when set: it runs while this file exists
  std::filesystem::path held;     // when set: what it holds open beside the standard streams
                                  // and could only have inherited, as "held:" and one " N"
                                  // for each (a descriptor, a handle)
  int exitCode = 0;
};

// What a library may hold open that a started process could inherit: a socket and a pipe, made
// without close-on-exec (POSIX) or inheritable (Windows); closed with the object.
class InheritableHandles {
 public:
  InheritableHandles();
  ~InheritableHandles();
  InheritableHandles(const InheritableHandles&) = delete;
  InheritableHandles& operator=(const InheritableHandles&) = delete;
  bool opened() const { return opened_; }

 private:
  bool opened_ = false;
  std::shared_ptr<void> native_;
};

// Writes the stand-in at `program` (its folders are made).
void writeStandIn(const std::filesystem::path& program, const StandIn& standIn);

// `stem` with the system's suffix for programs (".exe" on Windows).
std::string programName(const std::string& stem);

// The error of Platform::runAndWait for a program file that does not exist (its folder does).
std::string missingProgramError(const std::string& program);

}  // namespace vm::test
