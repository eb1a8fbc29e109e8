// Plain loopback connections and this process's sockets, with the POSIX calls.
#include <arpa/inet.h>
#include <dirent.h>
#include <errno.h>
#include <fcntl.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include "raw_sockets.h"

namespace vm::test {

RawConnection::RawConnection(int port, bool blocking) {
  fd_ = net::openPrivateSocket(AF_INET, SOCK_STREAM | (blocking ? 0 : SOCK_NONBLOCK), 0);
  if (fd_ < 0) {
    fd_ = net::kNoSocket;
    return;
  }
  const int fd = static_cast<int>(fd_);
  // From 127.0.0.2: the hundreds of connections a test may open then never hold a port of
  // 127.0.0.1 that another test, running beside it, is about to listen on.
  sockaddr_in from{};
  from.sin_family = AF_INET;
  from.sin_addr.s_addr = htonl(INADDR_LOOPBACK + 1);
  ::bind(fd, reinterpret_cast<sockaddr*>(&from), sizeof from);
  sockaddr_in addr{};
  addr.sin_family = AF_INET;
  addr.sin_port = htons(static_cast<uint16_t>(port));
  addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  if (::connect(fd, reinterpret_cast<sockaddr*>(&addr), sizeof addr) != 0 && errno != EINPROGRESS) {
    close();
    return;
  }
  if (blocking) {
    timeval limit{60, 0};  // a test that goes wrong ends rather than hangs
    ::setsockopt(fd, SOL_SOCKET, SO_RCVTIMEO, &limit, sizeof limit);
    ::setsockopt(fd, SOL_SOCKET, SO_SNDTIMEO, &limit, sizeof limit);
  }
}

bool RawConnection::send(std::string_view data) const {
  while (!data.empty()) {
    const ssize_t n = ::send(static_cast<int>(fd_), data.data(), data.size(), MSG_NOSIGNAL);
    if (n <= 0) return false;
    data.remove_prefix(static_cast<size_t>(n));
  }
  return true;
}

long RawConnection::receive(char* data, size_t size) const {
  return ::recv(static_cast<int>(fd_), data, size, 0);
}

bool RawConnection::waitConnected(std::chrono::milliseconds limit) const {
  pollfd p{static_cast<int>(fd_), POLLOUT, 0};
  return ::poll(&p, 1, static_cast<int>(limit.count())) > 0 && (p.revents & POLLOUT);
}

std::vector<bool> ownConnectionsTo(int port) {
  std::vector<bool> found;
  DIR* dir = ::opendir("/proc/self/fd");
  if (!dir) return found;
  while (struct dirent* e = ::readdir(dir)) {
    const int fd = std::atoi(e->d_name);
    if (fd <= 2 || fd == ::dirfd(dir)) continue;
    sockaddr_in peer{};
    socklen_t len = sizeof peer;
    if (::getpeername(fd, reinterpret_cast<sockaddr*>(&peer), &len) != 0) continue;
    if (peer.sin_family != AF_INET || ntohs(peer.sin_port) != port) continue;
    found.push_back((::fcntl(fd, F_GETFD) & FD_CLOEXEC) != 0);
  }
  ::closedir(dir);
  return found;
}

std::string ephemeralRangeFile() {
  return "/proc/sys/net/ipv4/ip_local_port_range";
}

}  // namespace vm::test
