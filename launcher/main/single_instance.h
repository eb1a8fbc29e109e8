#pragma once
// One launcher per user session: an exclusive lock on a file in the user's runtime folder,
// held until the process ends.
#include <string>

namespace vm {

struct InstanceLock {
  bool acquired = false;
  int fd = -1;  // kept open (and locked) for the life of the process
};

std::string instanceLockPath();
InstanceLock acquireInstanceLock();

// Asks the running launcher to show its window; the answer and any error are ignored.
void sendWakeRequest(int port);

}  // namespace vm
