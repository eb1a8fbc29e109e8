#pragma once
// Plain TCP connections to 127.0.0.1, for requests that no client library would send, and what
// the tests ask of this process's own sockets. The system's calls live in <platform>/
// raw_sockets.cpp; what is built on them is the same everywhere.
#include <chrono>
#include <cstddef>
#include <string>
#include <string_view>
#include <vector>

#include "launcher/net/socket.h"

namespace vm::test {

// One connection, closed with the object. It is not made (ok() is false) when the connect
// fails at once; a non-blocking one may still be connecting when the constructor returns, a
// blocking one gives up on a read or write after a minute.
class RawConnection {
 public:
  explicit RawConnection(int port, bool blocking = true);
  ~RawConnection() { close(); }
  RawConnection(RawConnection&& other) noexcept : fd_(other.fd_) { other.fd_ = net::kNoSocket; }
  RawConnection& operator=(RawConnection&&) = delete;
  RawConnection(const RawConnection&) = delete;
  RawConnection& operator=(const RawConnection&) = delete;

  bool ok() const { return fd_ != net::kNoSocket; }
  net::Socket fd() const { return fd_; }

  // All of `data`; false once the peer is gone (or, blocking, after the minute).
  bool send(std::string_view data) const;
  // Up to `size` bytes as they come: 0 at the end of the stream, negative on an error.
  long receive(char* data, size_t size) const;
  // Whether a non-blocking connect has completed within `limit`.
  bool waitConnected(std::chrono::milliseconds limit) const;
  // Whether something (an answer, or the end of the stream) can be read within `limit`.
  bool waitReadable(std::chrono::milliseconds limit) const;

  // The status of an answer's first line, read byte by byte (0 when none came).
  int readStatusLine() const;
  // One answer: its head and, as its Content-Length says, its body ("" when none came).
  std::string readAnswer() const;

  // Neither side sends any more; what is under way on another thread ends.
  void shutDown() const;
  void close() { net::closeSocket(fd_); }

 private:
  net::Socket fd_ = net::kNoSocket;
};

// The sockets of this process connected to `port` on this machine, each with whether a
// started process is kept from inheriting it.
std::vector<bool> ownConnectionsTo(int port);

// The lowest port the system hands out to connections that bind none themselves.
int lowestEphemeralPort();
// The file that names the range of those ports as "low high" (missing on Windows).
std::string ephemeralRangeFile();

}  // namespace vm::test
