/*
 * Hands tests the contents of two executables, signed.exe and unsigned.exe, from the Windows
 * fixtures of the source tree.
 */
#include "signed_file.h"

#include "test_support.h"

namespace vm::test {

namespace {

std::string fixture(const char* name) {
  return readFile(fs::path(LAUNCHER_SOURCE_DIR) / "tests/fixtures/windows" / name);
}

}  // namespace

std::string testPublisherSignedFile() {
  return fixture("signed.exe");
}

std::string unsignedLauncherFile() {
  return fixture("unsigned.exe");
}

}  // namespace vm::test
