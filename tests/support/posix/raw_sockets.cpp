// Plain loopback sockets for the tests, with the POSIX calls.
#include <arpa/inet.h>
#include <errno.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include "test_support.h"

namespace vm::test {

int freePort() {
  // A socket bound to port 0 and closed again: the kernel's pick is free right afterwards.
  const int fd = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
  sockaddr_in addr{};
  addr.sin_family = AF_INET;
  addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  socklen_t len = sizeof addr;
  ::bind(fd, reinterpret_cast<sockaddr*>(&addr), sizeof addr);
  ::getsockname(fd, reinterpret_cast<sockaddr*>(&addr), &len);
  ::close(fd);
  return ntohs(addr.sin_port);
}

int connectLoopback(int port, bool blocking) {
  const int fd = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC | (blocking ? 0 : SOCK_NONBLOCK), 0);
  if (fd < 0) return -1;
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
    ::close(fd);
    return -1;
  }
  if (blocking) {
    timeval limit{60, 0};  // a test that goes wrong ends rather than hangs
    ::setsockopt(fd, SOL_SOCKET, SO_RCVTIMEO, &limit, sizeof limit);
    ::setsockopt(fd, SOL_SOCKET, SO_SNDTIMEO, &limit, sizeof limit);
  }
  return fd;
}

bool sendAllBytes(int fd, std::string_view data) {
  while (!data.empty()) {
    const ssize_t n = ::send(fd, data.data(), data.size(), MSG_NOSIGNAL);
    if (n <= 0) return false;
    data.remove_prefix(static_cast<size_t>(n));
  }
  return true;
}

int readStatusLine(int fd) {
  std::string line;
  char c;
  while (line.size() < 64 && !line.ends_with("\r\n") && ::recv(fd, &c, 1, 0) == 1) line += c;
  if (!line.starts_with("HTTP/1.1 ") || line.size() < 12) return 0;
  return std::stoi(line.substr(9, 3));
}

std::string readAnswer(int fd) {
  std::string answer;
  char c;
  while (!answer.ends_with("\r\n\r\n") && answer.size() < 65536 && ::recv(fd, &c, 1, 0) == 1)
    answer += c;
  if (!answer.ends_with("\r\n\r\n")) return {};
  size_t length = 0;
  if (const size_t at = answer.find("Content-Length: "); at != std::string::npos)
    length = std::stoul(answer.substr(at + 16));
  std::string body(length, '\0');
  size_t got = 0;
  while (got < length) {
    const ssize_t n = ::recv(fd, body.data() + got, length - got, 0);
    if (n <= 0) return {};
    got += static_cast<size_t>(n);
  }
  return answer + body;
}

}  // namespace vm::test
