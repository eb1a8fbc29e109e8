// The stand-in program as a copy of the Game.exe helper, its orders in "<program>.orders".
#include "stand_in.h"

#include <winsock2.h>
// after winsock2.h
#include <windows.h>

#include "launcher/base/path.h"
#include "launcher/base/windows/system_error.h"
#include "test_support.h"

namespace vm::test {

// An empty path leaves its line out, so only exit= is written every time. With exitCode 3 and
// nothing else set, the orders are the single line "exit=3".
void writeStandIn(const fs::path& program, const StandIn& s) {
  fs::create_directories(program.parent_path());
  fs::copy_file(WINDOWS_GAME_EXE, program, fs::copy_options::overwrite_existing);
  std::string orders;
  if (!s.record.empty()) orders += "record=" + path::toUtf8(s.record) + "\n";
  if (s.withProgram) orders += "program\n";
  if (!s.streams.empty()) orders += "streams=" + path::toUtf8(s.streams) + "\n";
  if (!s.held.empty()) orders += "held=" + path::toUtf8(s.held) + "\n";
  if (!s.hold.empty()) orders += "hold=" + path::toUtf8(s.hold) + "\n";
  orders += "exit=" + std::to_string(s.exitCode) + "\n";
  fs::path ordersFile = program;
  // += extends the whole name, so Game.exe gives Game.exe.orders; replace_extension would drop the
  // .exe.
  ordersFile += ".orders";
  writeFile(ordersFile, orders);
}

namespace {

struct Handles {
  SOCKET socket = INVALID_SOCKET;
  HANDLE read = nullptr, write = nullptr;
  bool started = false;
  // The socket closes before WSACleanup, which runs only after a WSAStartup that succeeded, since
  // Winsock counts the two against each other.
  ~Handles() {
    if (socket != INVALID_SOCKET) ::closesocket(socket);
    for (HANDLE h : {read, write})
      if (h) ::CloseHandle(h);
    if (started) ::WSACleanup();
  }
};

}  // namespace

InheritableHandles::InheritableHandles() {
  auto held = std::make_shared<Handles>();
  WSADATA data;
  held->started = ::WSAStartup(MAKEWORD(2, 2), &data) == 0;
  // Without WSA_FLAG_NO_HANDLE_INHERIT a socket is inheritable.
  held->socket = ::WSASocketW(AF_INET, SOCK_STREAM, IPPROTO_TCP, nullptr, 0, 0);
  // The TRUE is bInheritHandle; with null attributes CreatePipe would return handles that no child
  // inherits.
  SECURITY_ATTRIBUTES inherit{sizeof inherit, nullptr, TRUE};
  // True only if both kinds exist. After a failed socket no pipe is tried, and the null handles
  // are skipped on closing.
  opened_ = held->socket != INVALID_SOCKET && ::CreatePipe(&held->read, &held->write, &inherit, 0);
  native_ = held;
}

InheritableHandles::~InheritableHandles() = default;

std::string programName(const std::string& stem) {
  return stem + ".exe";
}

std::string missingProgramError(const std::string& program) {
  return "CreateProcess " + program + ": " + windowsErrorText(ERROR_FILE_NOT_FOUND);
}

}  // namespace vm::test
