#pragma once
// Launcher files as this system signs its executables: the signature trailer on POSIX systems
// (signed on the spot), Authenticode on Windows (the fixtures of tests/fixtures/windows/).
#include <string>

namespace vm::test {

// Signed by the test publisher.
std::string testPublisherSignedFile();
// An executable with no signature (on POSIX systems any file without the trailer).
std::string unsignedLauncherFile();

}  // namespace vm::test
