// A name beginning with '.' is all that hides an entry here.
#include "test_support.h"

namespace vm::test {

void markHidden(const fs::path&) {}

}  // namespace vm::test
