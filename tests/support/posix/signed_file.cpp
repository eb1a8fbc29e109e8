/*
 * Produces the contents of launcher files, the signed one by signing in a temporary directory and
 * reading it back.
 */
#include "signed_file.h"

#include "test_support.h"
#include "tests/unit/test_signing.h"

namespace vm::test {

std::string testPublisherSignedFile() {
  TempDir dir;
  writeSigned(dir / "signed", "a launcher build signed by the test publisher\n");
  return readFile(dir / "signed");
}

std::string unsignedLauncherFile() {
  return "unsigned launcher\n";
}

}  // namespace vm::test
