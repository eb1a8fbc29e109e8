// Sockets on Windows: Winsock 2, non-blocking where the POSIX side is, waits by WSAPoll. No socket
// handle is inheritable, so a started game holds none of the launcher's connections.
#include <winsock2.h>
#include <ws2tcpip.h>
// windows.h after winsock2.h, or it brings the old winsock.h.
#include <windows.h>

#include <algorithm>

#include "launcher/net/socket.h"

namespace vm::net {

namespace {

// Winsock is started once, on first use, and cleaned up when the process ends.
class Winsock {
 public:
  Winsock() {
    WSADATA data;
    ok_ = ::WSAStartup(MAKEWORD(2, 2), &data) == 0;
  }
  ~Winsock() {
    if (ok_) ::WSACleanup();
  }
  Winsock(const Winsock&) = delete;
  Winsock& operator=(const Winsock&) = delete;
  bool ok() const { return ok_; }

 private:
  bool ok_ = false;
};

bool winsockReady() {
  static Winsock winsock;
  return winsock.ok();
}

SOCKET sockOf(Socket s) {
  return static_cast<SOCKET>(s);
}

Socket socketOf(SOCKET s) {
  return static_cast<Socket>(s);
}

void notInherited(SOCKET s) {
  (void)::SetHandleInformation(reinterpret_cast<HANDLE>(s), HANDLE_FLAG_INHERIT, 0);
}

bool setNonBlocking(SOCKET s) {
  u_long on = 1;
  return ::ioctlsocket(s, FIONBIO, &on) == 0;
}

SOCKET newSocket(int family, int type, int protocol) {
  if (!winsockReady()) return INVALID_SOCKET;
  SOCKET s = ::WSASocketW(family, type, protocol, nullptr, 0,
                          WSA_FLAG_OVERLAPPED | WSA_FLAG_NO_HANDLE_INHERIT);
  if (s == INVALID_SOCKET && ::WSAGetLastError() == WSAEINVAL) {
    // Systems before Windows 7 SP1 lack the flag; the handle is made private afterwards.
    s = ::WSASocketW(family, type, protocol, nullptr, 0, WSA_FLAG_OVERLAPPED);
  }
  if (s != INVALID_SOCKET) notInherited(s);
  return s;
}

int pollFor(WSAPOLLFD* fds, size_t n, int timeoutMs) {
  return ::WSAPoll(fds, static_cast<ULONG>(n), timeoutMs);
}

bool wouldBlock(int code) {
  return code == WSAEWOULDBLOCK || code == WSAEINPROGRESS;
}

sockaddr_in loopback(int port) {
  sockaddr_in addr{};
  addr.sin_family = AF_INET;
  addr.sin_port = htons(static_cast<uint16_t>(port));
  addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  return addr;
}

}  // namespace

Socket openPrivateSocket(int family, int type, int protocol) {
  return socketOf(newSocket(family, type, protocol));
}

void closeSocket(Socket& fd) {
  if (fd != kNoSocket) ::closesocket(sockOf(fd));
  fd = kNoSocket;
}

// Windows acknowledges every second segment at once and has no switch per connection.
void acknowledgeNow(Socket) {}

Result<Listener> listenLoopback(int port) {
  const std::string where = "127.0.0.1:" + std::to_string(port);
  Listener out;
  const SOCKET s = newSocket(AF_INET, SOCK_STREAM, IPPROTO_TCP);
  if (s == INVALID_SOCKET) return makeError("cannot open a socket for " + where);
  out.fd = socketOf(s);
  // Windows' SO_REUSEADDR would let another program take the port over; exclusive use instead.
  const BOOL one = TRUE;
  ::setsockopt(s, SOL_SOCKET, SO_EXCLUSIVEADDRUSE, reinterpret_cast<const char*>(&one), sizeof one);
  sockaddr_in addr = loopback(port);
  int length = sizeof addr;
  if (!setNonBlocking(s) || ::bind(s, reinterpret_cast<sockaddr*>(&addr), sizeof addr) != 0 ||
      ::listen(s, SOMAXCONN) != 0 ||
      ::getsockname(s, reinterpret_cast<sockaddr*>(&addr), &length) != 0) {
    closeSocket(out.fd);
    return makeError("cannot bind " + where);
  }
  out.port = ntohs(addr.sin_port);
  return out;
}

Accept acceptOne(Socket listener, Socket& fd) {
  for (;;) {
    const SOCKET s = ::accept(sockOf(listener), nullptr, nullptr);
    if (s != INVALID_SOCKET) {
      notInherited(s);
      setNonBlocking(s);  // taken over from the listener already; said once more to be sure
      fd = socketOf(s);
      return Accept::Taken;
    }
    fd = kNoSocket;
    const int code = ::WSAGetLastError();
    // A connection that went away before it was taken is no failure of ours.
    if (code == WSAEINTR || code == WSAECONNRESET) continue;
    if (wouldBlock(code)) return Accept::NoneWaiting;
    if (code == WSAEMFILE || code == WSAENOBUFS) return Accept::NoDescriptor;
    return Accept::Failed;
  }
}

size_t readAvailable(Socket fd, std::string* into, size_t max, bool& closed) {
  char buffer[64 << 10];
  size_t total = 0;
  while (total < max) {
    const int n =
        ::recv(sockOf(fd), buffer, static_cast<int>(std::min(sizeof buffer, max - total)), 0);
    if (n > 0) {
      total += static_cast<size_t>(n);
      if (into) into->append(buffer, static_cast<size_t>(n));
      continue;
    }
    const int code = n < 0 ? ::WSAGetLastError() : 0;
    if (n < 0 && code == WSAEINTR) continue;
    if (n == 0 || !wouldBlock(code)) closed = true;
    break;
  }
  return total;
}

bool sendNow(Socket fd, std::string_view& data) {
  while (!data.empty()) {
    const int chunk = static_cast<int>(std::min<size_t>(data.size(), 1u << 30));
    const int n = ::send(sockOf(fd), data.data(), chunk, 0);
    if (n > 0) {
      data.remove_prefix(static_cast<size_t>(n));
      continue;
    }
    const int code = n < 0 ? ::WSAGetLastError() : 0;
    if (n < 0 && code == WSAEINTR) continue;
    return n < 0 && wouldBlock(code);
  }
  return true;
}

bool sendAll(Socket fd, std::string_view data, std::chrono::milliseconds stall) {
  for (;;) {
    if (!sendNow(fd, data)) return false;
    if (data.empty()) return true;
    WSAPOLLFD p{sockOf(fd), POLLWRNORM, 0};
    if (pollFor(&p, 1, static_cast<int>(stall.count())) <= 0 ||
        (p.revents & (POLLERR | POLLHUP | POLLNVAL)))
      return false;
  }
}

void shutDown(Socket fd, bool receiving) {
  ::shutdown(sockOf(fd), receiving ? SD_BOTH : SD_SEND);
}

bool peerGone(Socket fd) {
  WSAPOLLFD p{sockOf(fd), POLLRDNORM, 0};
  if (pollFor(&p, 1, 0) <= 0) return false;
  if (p.revents & (POLLHUP | POLLERR | POLLNVAL)) return true;
  // Readable: either data (the peer is there) or the end of its stream.
  char byte;
  const int n = ::recv(sockOf(fd), &byte, 1, MSG_PEEK);
  return n == 0 || (n < 0 && !wouldBlock(::WSAGetLastError()));
}

bool waitReady(std::vector<Watch>& watched, std::chrono::milliseconds timeout) {
  // WSAPoll takes no placeholder entries: the watched sockets alone go in.
  std::vector<WSAPOLLFD> fds;
  std::vector<size_t> index;
  fds.reserve(watched.size());
  for (size_t i = 0; i < watched.size(); ++i) {
    watched[i].ready = false;
    if (watched[i].fd == kNoSocket) continue;
    fds.push_back({sockOf(watched[i].fd),
                   static_cast<SHORT>(watched[i].sending ? POLLWRNORM : POLLRDNORM), 0});
    index.push_back(i);
  }
  const int ms =
      timeout.count() < 0 ? -1 : static_cast<int>(std::min<int64_t>(timeout.count(), 60'000));
  if (fds.empty()) {
    ::Sleep(ms < 0 ? 60'000 : static_cast<DWORD>(ms));
    return true;
  }
  if (pollFor(fds.data(), fds.size(), ms) < 0) return false;
  for (size_t k = 0; k < fds.size(); ++k) watched[index[k]].ready = fds[k].revents != 0;
  return true;
}

Waker::~Waker() {
  closeSocket(read_);
  closeSocket(write_);
}

bool Waker::open() {
  // A datagram socket on loopback that the other end is connected to: a byte sent wakes a wait.
  const SOCKET reader = newSocket(AF_INET, SOCK_DGRAM, IPPROTO_UDP);
  if (reader == INVALID_SOCKET) return false;
  read_ = socketOf(reader);
  sockaddr_in addr = loopback(0);
  int length = sizeof addr;
  if (::bind(reader, reinterpret_cast<sockaddr*>(&addr), sizeof addr) != 0 ||
      ::getsockname(reader, reinterpret_cast<sockaddr*>(&addr), &length) != 0 ||
      !setNonBlocking(reader)) {
    closeSocket(read_);
    return false;
  }
  const SOCKET writer = newSocket(AF_INET, SOCK_DGRAM, IPPROTO_UDP);
  if (writer == INVALID_SOCKET) {
    closeSocket(read_);
    return false;
  }
  write_ = socketOf(writer);
  if (::connect(writer, reinterpret_cast<sockaddr*>(&addr), sizeof addr) != 0 ||
      !setNonBlocking(writer)) {
    closeSocket(read_);
    closeSocket(write_);
    return false;
  }
  return true;
}

void Waker::wake() {
  const char byte = 1;
  // A full buffer wakes the waiting thread all the same.
  if (write_ != kNoSocket) (void)::send(sockOf(write_), &byte, 1, 0);
}

void Waker::drain() {
  char bytes[64];
  while (::recv(sockOf(read_), bytes, sizeof bytes, 0) > 0) {
  }
}

}  // namespace vm::net
