// A free loopback port, through the launcher's own socket layer.
#include "launcher/net/socket.h"
#include "test_support.h"

namespace vm::test {

int freePort() {
  // Bound to port 0 and closed again: the system's pick is free right afterwards.
  auto listener = net::listenLoopback(0);
  if (!listener) return 0;
  net::closeSocket(listener->fd);
  return listener->port;
}

}  // namespace vm::test
