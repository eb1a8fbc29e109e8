/*
 * Wraps the Linux socket calls so that one thread can serve many loopback connections. A listener
 * comes from listenLoopback, acceptOne takes connections from it, and waitReady tells which
 * sockets are worth a readAvailable or sendNow. Those two go on until the socket would block, so a
 * partial result is normal and the caller waits again. Another thread ends that wait through a
 * Waker, whose pipe is watched like a socket. Calls interrupted by a signal are mostly repeated
 * rather than reported.
 */
#include "launcher/net/socket.h"

#include <arpa/inet.h>
#include <fcntl.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>

namespace vm::net {

Socket openPrivateSocket(int family, int type, int protocol) {
  return ::socket(family, type | SOCK_CLOEXEC, protocol);
}

namespace {

// Each retry starts the full timeout again, so signals can lengthen a wait.
int pollFor(pollfd* fds, size_t n, int timeoutMs) {
  int r;
  do r = ::poll(fds, n, timeoutMs);
  while (r < 0 && errno == EINTR);
  return r;
}

int fdOf(Socket s) {
  return static_cast<int>(s);
}

}  // namespace

void closeSocket(Socket& fd) {
  if (fd >= 0) ::close(fdOf(fd));
  // Descriptor numbers are reused, so a stale one could close somebody else's socket on a second
  // call.
  fd = kNoSocket;
}

void acknowledgeNow(Socket fd) {
#ifdef TCP_QUICKACK
  // Sends an acknowledgement that is due now, and acknowledges the next few segments at once.
  const int one = 1;
  (void)::setsockopt(fdOf(fd), IPPROTO_TCP, TCP_QUICKACK, &one, sizeof one);
#else
  (void)fd;
#endif
}

Result<Listener> listenLoopback(int port) {
  const std::string where = "127.0.0.1:" + std::to_string(port);
  Listener out;
  out.fd = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC | SOCK_NONBLOCK, 0);
  if (out.fd < 0) return makeError("cannot open a socket for " + where);
  const int one = 1;
  ::setsockopt(fdOf(out.fd), SOL_SOCKET, SO_REUSEADDR, &one, sizeof one);
  sockaddr_in addr{};
  addr.sin_family = AF_INET;
  addr.sin_port = htons(static_cast<uint16_t>(port));
  addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  socklen_t length = sizeof addr;
  // SOMAXCONN: the kernel caps the backlog at its own maximum.
  if (::bind(fdOf(out.fd), reinterpret_cast<sockaddr*>(&addr), sizeof addr) != 0 ||
      ::listen(fdOf(out.fd), SOMAXCONN) != 0 ||
      ::getsockname(fdOf(out.fd), reinterpret_cast<sockaddr*>(&addr), &length) != 0) {
    closeSocket(out.fd);
    return makeError("cannot bind " + where);
  }
  // getsockname has overwritten addr, so port 0 has become the port the system picked.
  out.port = ntohs(addr.sin_port);
  return out;
}

Accept acceptOne(Socket listener, Socket& fd) {
  for (;;) {
    // Linux does not pass the listener's non-blocking mode on to accepted sockets, hence the flags
    // here.
    fd = ::accept4(fdOf(listener), nullptr, nullptr, SOCK_NONBLOCK | SOCK_CLOEXEC);
    if (fd >= 0) return Accept::Taken;
    // A connection that went away before it was taken is no failure of ours.
    if (errno == EINTR || errno == ECONNABORTED || errno == EPROTO) continue;
    if (errno == EAGAIN || errno == EWOULDBLOCK) return Accept::NoneWaiting;
    if (errno == EMFILE || errno == ENFILE) return Accept::NoDescriptor;
    return Accept::Failed;
  }
}

// With max 100000 the first recv asks for 65536 bytes and, if filled, the next for at most 34464.
// `closed` is only ever set, so the caller starts it as false; bytes read before the close still
// count.
size_t readAvailable(Socket fd, std::string* into, size_t max, bool& closed) {
  char buffer[64 << 10];
  size_t total = 0;
  while (total < max) {
    const ssize_t n = ::recv(fdOf(fd), buffer, std::min(sizeof buffer, max - total), 0);
    if (n > 0) {
      total += static_cast<size_t>(n);
      if (into) into->append(buffer, static_cast<size_t>(n));
    } else if (n < 0 && errno == EINTR) {
      continue;
    } else {
      if (n == 0 || (errno != EAGAIN && errno != EWOULDBLOCK)) closed = true;
      break;
    }
  }
  return total;
}

bool sendNow(Socket fd, std::string_view& data) {
  while (!data.empty()) {
    const ssize_t n = ::send(fdOf(fd), data.data(), data.size(), MSG_NOSIGNAL | MSG_DONTWAIT);
    if (n > 0) {
      data.remove_prefix(static_cast<size_t>(n));
    } else if (n < 0 && errno == EINTR) {
      continue;
    } else {
      // True with data left over means the socket is full, not that all went out.
      return n < 0 && (errno == EAGAIN || errno == EWOULDBLOCK);
    }
  }
  return true;
}

// The stall limit starts anew after each wait, so it does not bound the whole send: with 3000 ms,
// a peer that makes room every two seconds is never cut off.
bool sendAll(Socket fd, std::string_view data, std::chrono::milliseconds stall) {
  for (;;) {
    if (!sendNow(fd, data)) return false;
    if (data.empty()) return true;
    pollfd p{fdOf(fd), POLLOUT, 0};
    if (pollFor(&p, 1, static_cast<int>(stall.count())) <= 0 || (p.revents & (POLLERR | POLLHUP)))
      return false;
  }
}

void shutDown(Socket fd, bool receiving) {
  ::shutdown(fdOf(fd), receiving ? SHUT_RDWR : SHUT_WR);
}

bool peerGone(Socket fd) {
  pollfd p{fdOf(fd), POLLIN | POLLRDHUP, 0};
  if (pollFor(&p, 1, 0) <= 0) return false;
  return (p.revents & (POLLRDHUP | POLLHUP | POLLERR | POLLNVAL)) != 0;
}

bool waitReady(std::vector<Watch>& watched, std::chrono::milliseconds timeout) {
  std::vector<pollfd> fds;
  fds.reserve(watched.size());
  // poll skips negative descriptors, so kNoSocket entries keep their place and the indexes of both
  // vectors match.
  for (const Watch& w : watched)
    fds.push_back({fdOf(w.fd), static_cast<short>(w.sending ? POLLOUT : POLLIN), 0});
  // Waits are capped at 60 seconds, so true with nothing ready can come before a longer timeout
  // has passed.
  const int ms =
      timeout.count() < 0 ? -1 : static_cast<int>(std::min<int64_t>(timeout.count(), 60'000));
  if (pollFor(fds.data(), fds.size(), ms) < 0) return false;
  for (size_t i = 0; i < fds.size(); ++i) watched[i].ready = fds[i].revents != 0;
  return true;
}

Waker::~Waker() {
  closeSocket(read_);
  closeSocket(write_);
}

bool Waker::open() {
  int ends[2];
  if (::pipe2(ends, O_CLOEXEC | O_NONBLOCK) != 0) return false;
  read_ = ends[0];
  write_ = ends[1];
  return true;
}

void Waker::wake() {
  const char byte = 1;
  if (write_ >= 0 && ::write(fdOf(write_), &byte, 1) < 0) {
    // A full pipe wakes the waiting thread all the same.
  }
}

// Empties the pipe, however many wakes piled up; leftover bytes would end the next wait at once.
// The non-blocking read end lets the loop finish.
void Waker::drain() {
  char bytes[64];
  while (::read(fdOf(read_), bytes, sizeof bytes) > 0) {
  }
}

}  // namespace vm::net
