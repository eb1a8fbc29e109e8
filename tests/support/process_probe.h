#pragma once
// What tests ask of another process as the system sees it, and a hold on it: for tests that a
// crowd of connections costs no thread apiece, and that connections wait while nothing runs.

namespace vm::test {

// The threads of process `pid`; -1 when they cannot be counted.
int threadsOf(int pid);
// Its open descriptors (POSIX) or handles (Windows); -1 when they cannot be counted.
int handlesOf(int pid);
// Stops every thread of process `pid` (held) or lets them run again.
void holdProcess(int pid, bool held);

}  // namespace vm::test
