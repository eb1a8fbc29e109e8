#pragma once
// Sockets: the ones the backend's libraries open on its behalf, and the operations of the
// loopback servers, none of which blocks for longer than it is told: listening on 127.0.0.1,
// accepting, reading what has arrived, sending with a limit on how long the peer may take nothing,
// and waiting on many sockets at once, to read or to send. Every descriptor is close-on-exec.
#include <chrono>
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "launcher/base/result.h"

namespace vm::net {

// A socket: a descriptor on POSIX systems, a SOCKET handle on Windows; both fit here.
using Socket = intptr_t;
inline constexpr Socket kNoSocket = -1;  // INVALID_SOCKET on Windows is the same value

// A new socket that a started process does not inherit; the system's invalid-socket value when
// none can be made.
Socket openPrivateSocket(int family, int type, int protocol);

// Closes `fd` unless it is kNoSocket, and sets it to kNoSocket.
void closeSocket(Socket& fd);

// Acknowledges what has arrived on the connection at once rather than after the system's delay.
// A client about to wait for the rest of an answer calls it: a server whose send buffer is full
// waits for that acknowledgement, which Linux holds back up to 40 ms on a connection of
// requests and answers. Nothing happens where the system has no such switch.
void acknowledgeNow(Socket fd);

struct Listener {
  Socket fd = kNoSocket;
  int port = 0;
};
// A non-blocking listening socket on 127.0.0.1:port (0 = any free port) with a backlog that
// takes a burst of connections.
Result<Listener> listenLoopback(int port);

enum class Accept { Taken, NoneWaiting, NoDescriptor, Failed };
// A non-blocking connection from `listener` in `fd`, or why none was taken.
Accept acceptOne(Socket listener, Socket& fd);

// Adds up to `max` bytes that have arrived to `into` (or drops them when it is null) and
// answers how many; `closed` is set once the peer has closed its end or the socket failed.
size_t readAvailable(Socket fd, std::string* into, size_t max, bool& closed);

// Sends what the socket takes now, removing it from `data`; false once the peer is gone.
bool sendNow(Socket fd, std::string_view& data);
// Sends all of `data`, waiting at most `stall` whenever the peer takes nothing.
bool sendAll(Socket fd, std::string_view data, std::chrono::milliseconds stall);
// No more sending on `fd` (the peer reads an end); with `receiving` too, nothing more is read.
void shutDown(Socket fd, bool receiving);
// True once the peer has closed its end (checked without waiting).
bool peerGone(Socket fd);

// What one wait watches: a socket (kNoSocket = none), for something to read or, `sending`, for
// room to send; `ready` after the wait when that came (or the socket closed or failed).
struct Watch {
  Socket fd = kNoSocket;
  bool sending = false;
  bool ready = false;
};
// Waits until one of `watched` is ready or `timeout` passed (negative = no limit); false when
// the wait itself failed (more sockets than descriptors allowed, no memory).
bool waitReady(std::vector<Watch>& watched, std::chrono::milliseconds timeout);

// Ends a wait of another thread: its read end is watched with the sockets (a pipe on POSIX
// systems, a loopback datagram socket on Windows, where only sockets can be waited on).
class Waker {
 public:
  Waker() = default;
  ~Waker();
  Waker(const Waker&) = delete;
  Waker& operator=(const Waker&) = delete;

  bool open();
  Socket readEnd() const { return read_; }
  void wake();   // from any thread
  void drain();  // on the waiting thread, after the wait
 private:
  Socket read_ = kNoSocket, write_ = kNoSocket;
};

}  // namespace vm::net
