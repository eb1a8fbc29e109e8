#pragma once
// One launcher per user session, held until the process ends: an exclusive lock on a file in
// the user's runtime folder (POSIX) or a named mutex in the session's namespace (Windows).
#include <cstdint>
#include <string>

namespace vm {

struct InstanceLock {
  bool acquired = false;
  // The lock file's descriptor, kept open (and locked) for the life of the process; or the
  // mutex's handle: the one this launcher owns, or the one opened on the other launcher's.
  std::intptr_t handle = -1;
};

// The lock file's path (POSIX) or the mutex's name (Windows).
std::string instanceLockPath();
InstanceLock acquireInstanceLock();

// Asks the running launcher to show its window; the answer and any error are ignored.
void sendWakeRequest(int port);

}  // namespace vm
