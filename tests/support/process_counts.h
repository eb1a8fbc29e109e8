#pragma once
// What another process holds, as the system counts it: for tests that a crowd of connections
// costs no thread apiece.

namespace vm::test {

// The threads of process `pid`; -1 when they cannot be counted.
int threadsOf(int pid);
// Its open descriptors (POSIX) or handles (Windows); -1 when they cannot be counted.
int handlesOf(int pid);

}  // namespace vm::test
