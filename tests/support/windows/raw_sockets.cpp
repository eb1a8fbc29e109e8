// Plain loopback connections and this process's sockets, with Winsock.
#include <winsock2.h>
#include <ws2tcpip.h>
// windows.h after winsock2.h, or it brings the old winsock.h.
#include <windows.h>

#include <algorithm>

#include "raw_sockets.h"

namespace vm::test {

namespace {

SOCKET sockOf(net::Socket s) {
  return static_cast<SOCKET>(s);
}

sockaddr_in loopbackAddress(int port, unsigned host) {
  sockaddr_in addr{};
  addr.sin_family = AF_INET;
  addr.sin_port = htons(static_cast<uint16_t>(port));
  addr.sin_addr.s_addr = htonl(host);
  return addr;
}

}  // namespace

RawConnection::RawConnection(int port, bool blocking) {
  // The launcher's own opening starts Winsock and keeps the handle from started processes.
  fd_ = net::openPrivateSocket(AF_INET, SOCK_STREAM, IPPROTO_TCP);
  if (!ok()) return;
  const SOCKET s = sockOf(fd_);
  u_long nonBlocking = blocking ? 0 : 1;
  ::ioctlsocket(s, FIONBIO, &nonBlocking);
  // From 127.0.0.2: the hundreds of connections a test may open then never hold a port of
  // 127.0.0.1 that another test, running beside it, is about to listen on.
  const sockaddr_in from = loopbackAddress(0, INADDR_LOOPBACK + 1);
  ::bind(s, reinterpret_cast<const sockaddr*>(&from), sizeof from);
  const sockaddr_in to = loopbackAddress(port, INADDR_LOOPBACK);
  if (::connect(s, reinterpret_cast<const sockaddr*>(&to), sizeof to) != 0 &&
      ::WSAGetLastError() != WSAEWOULDBLOCK) {
    close();
    return;
  }
  if (blocking) {
    const DWORD limit = 60'000;  // a test that goes wrong ends rather than hangs
    ::setsockopt(s, SOL_SOCKET, SO_RCVTIMEO, reinterpret_cast<const char*>(&limit), sizeof limit);
    ::setsockopt(s, SOL_SOCKET, SO_SNDTIMEO, reinterpret_cast<const char*>(&limit), sizeof limit);
  }
}

bool RawConnection::send(std::string_view data) const {
  while (!data.empty()) {
    const int chunk = static_cast<int>(std::min<size_t>(data.size(), 1 << 20));
    const int n = ::send(sockOf(fd_), data.data(), chunk, 0);
    if (n <= 0) return false;
    data.remove_prefix(static_cast<size_t>(n));
  }
  return true;
}

long RawConnection::receive(char* data, size_t size) const {
  return ::recv(sockOf(fd_), data, static_cast<int>(std::min<size_t>(size, 1 << 20)), 0);
}

bool RawConnection::waitConnected(std::chrono::milliseconds limit) const {
  WSAPOLLFD p{sockOf(fd_), POLLWRNORM, 0};
  return ::WSAPoll(&p, 1, static_cast<int>(limit.count())) > 0 && (p.revents & POLLWRNORM);
}

std::vector<bool> ownConnectionsTo(int port) {
  // Windows lists no handles by kind; socket handles are small multiples of four, as all
  // handles of a process are, so the range is tried, as the POSIX side reads its descriptors.
  std::vector<bool> found;
  for (uintptr_t value = 4; value < (1u << 16); value += 4) {
    sockaddr_in peer{};
    int length = sizeof peer;
    if (::getpeername(static_cast<SOCKET>(value), reinterpret_cast<sockaddr*>(&peer), &length) != 0)
      continue;
    if (peer.sin_family != AF_INET || ntohs(peer.sin_port) != port) continue;
    DWORD flags = 0;
    if (!::GetHandleInformation(reinterpret_cast<HANDLE>(value), &flags)) continue;
    found.push_back((flags & HANDLE_FLAG_INHERIT) == 0);
  }
  return found;
}

std::string ephemeralRangeFile() {
  // Under wine the host's kernel hands the ports out, and its file is read through the drive
  // wine maps to the host's root; on Windows there is no such file.
  return "Z:\\proc\\sys\\net\\ipv4\\ip_local_port_range";
}

}  // namespace vm::test
