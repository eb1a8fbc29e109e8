#pragma once
// Sockets that the backend's libraries open on its behalf.
#include <cstdint>

namespace vm::net {

// A new socket that a started process does not inherit; the system's invalid-socket value when
// none can be made.
intptr_t openPrivateSocket(int family, int type, int protocol);

}  // namespace vm::net
