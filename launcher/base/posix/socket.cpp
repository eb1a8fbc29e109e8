#include <sys/socket.h>

#include "launcher/base/socket.h"

namespace vm::net {

intptr_t openPrivateSocket(int family, int type, int protocol) {
  return ::socket(family, type | SOCK_CLOEXEC, protocol);
}

}  // namespace vm::net
