#include "channel.h"

#include <winsock2.h>
// after winsock2.h
#include <windows.h>

#include <mutex>
#include <string>
#include <vector>

#include "com.h"
#include "control.h"
#include "ui_thread.h"

namespace standin {

namespace {

// The lock guards sent and client. listener and command are set before the listening thread
// starts, so they are read without it.
struct Channel {
  std::mutex lock;
  std::vector<std::string> sent;  // every line so far, each with its line end
  SOCKET client = INVALID_SOCKET;
  SOCKET listener = INVALID_SOCKET;
  std::function<void(const std::string&)> command;
};

// Lives as long as the process: the listening thread may still run while it ends.
Channel& channel() {
  static Channel* c = new Channel;
  return *c;
}

// A socket may take only part of the text, so this loops until all is out. On an error the rest is
// dropped.
void sendAll(SOCKET s, const std::string& text) {
  size_t done = 0;
  while (done < text.size()) {
    const int n = ::send(s, text.data() + done, static_cast<int>(text.size() - done), 0);
    if (n <= 0) return;
    done += static_cast<size_t>(n);
  }
}

void serve(SOCKET client) {
  Channel& c = channel();
  {
    // Replay and publishing the client happen under one lock: a line sent meanwhile waits and then
    // goes out live, so it is neither lost nor sent twice.
    const std::scoped_lock held(c.lock);
    for (const auto& line : c.sent) sendAll(client, line);
    c.client = client;
  }
  std::string pending;
  char buffer[4096];
  for (;;) {
    const int n = ::recv(client, buffer, sizeof buffer, 0);
    if (n <= 0) break;
    pending.append(buffer, static_cast<size_t>(n));
    // One recv may end inside a line or bring several; an unfinished tail stays in pending for the
    // next round.
    for (size_t end; (end = pending.find('\n')) != std::string::npos;) {
      std::string line = pending.substr(0, end);
      pending.erase(0, end + 1);
      if (!line.empty() && line.back() == '\r') line.pop_back();
      if (line.empty()) continue;
      // The line is captured by copy because it runs later on another thread. send takes the
      // channel lock, so it must not be held here.
      if (!postToUi([line] { channel().command(line); })) send(R"({"error":"no UI thread"})");
    }
  }
  // Held through closesocket, so that send cannot write to a closed handle.
  const std::scoped_lock held(c.lock);
  if (c.client == client) c.client = INVALID_SOCKET;
  ::closesocket(client);
}

DWORD WINAPI listen(void*) {
  Channel& c = channel();
  for (;;) {
    const SOCKET client = ::accept(c.listener, nullptr, nullptr);
    if (client == INVALID_SOCKET) return 0;
    serve(client);  // one test at a time
  }
}

void writePort(int port) {
  // Written aside and moved in, so that a test never reads half of it.
  const std::wstring aside = controlFile(L"port.txt.new");
  HANDLE file = ::CreateFileW(aside.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS,
                              FILE_ATTRIBUTE_NORMAL, nullptr);
  if (file == INVALID_HANDLE_VALUE) return;
  const std::string text = std::to_string(port) + "\n";
  DWORD written = 0;
  ::WriteFile(file, text.data(), static_cast<DWORD>(text.size()), &written, nullptr);
  ::CloseHandle(file);
  ::MoveFileExW(aside.c_str(), controlFile(L"port.txt").c_str(), MOVEFILE_REPLACE_EXISTING);
}

}  // namespace

void startChannel(std::function<void(const std::string& line)> command) {
  Channel& c = channel();
  if (c.listener != INVALID_SOCKET || controlFolder().empty()) return;
  c.command = std::move(command);
  WSADATA data;
  if (::WSAStartup(MAKEWORD(2, 2), &data) != 0) return;
  const SOCKET s =
      ::WSASocketW(AF_INET, SOCK_STREAM, IPPROTO_TCP, nullptr, 0, WSA_FLAG_NO_HANDLE_INHERIT);
  // The port stays 0, so the system picks a free one; getsockname reads back which.
  sockaddr_in address{};
  address.sin_family = AF_INET;
  address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  int length = sizeof address;
  if (s == INVALID_SOCKET || ::bind(s, reinterpret_cast<sockaddr*>(&address), sizeof address) ||
      ::listen(s, 4) || ::getsockname(s, reinterpret_cast<sockaddr*>(&address), &length)) {
    record("stand-in: no control port");
    if (s != INVALID_SOCKET) ::closesocket(s);
    return;
  }
  c.listener = s;
  // The thread runs this DLL's code until the process ends: the DLL stays loaded.
  HMODULE self = nullptr;
  ::GetModuleHandleExW(GET_MODULE_HANDLE_EX_FLAG_FROM_ADDRESS | GET_MODULE_HANDLE_EX_FLAG_PIN,
                       reinterpret_cast<LPCWSTR>(&startChannel), &self);
  HANDLE thread = ::CreateThread(nullptr, 0, listen, nullptr, 0, nullptr);
  if (thread) ::CloseHandle(thread);
  // Written only once the socket listens, so a test that finds the port can connect at once.
  writePort(ntohs(address.sin_port));
}

void send(const std::string& line) {
  Channel& c = channel();
  const std::scoped_lock held(c.lock);
  c.sent.push_back(line + "\n");
  if (c.client != INVALID_SOCKET) sendAll(c.client, c.sent.back());
}

}  // namespace standin
