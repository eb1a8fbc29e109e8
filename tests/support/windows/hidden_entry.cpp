// The hidden attribute is what hides an entry on Windows, whatever its name.
#include <windows.h>

#include "test_support.h"

namespace vm::test {

void markHidden(const fs::path& entry) {
  const DWORD attributes = ::GetFileAttributesW(entry.c_str());
  if (attributes != INVALID_FILE_ATTRIBUTES)
    ::SetFileAttributesW(entry.c_str(), attributes | FILE_ATTRIBUTE_HIDDEN);
}

}  // namespace vm::test
