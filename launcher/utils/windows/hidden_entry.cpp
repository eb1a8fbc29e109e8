#include "launcher/utils/hidden_entry.h"

#include <windows.h>

namespace vm {

bool isHiddenEntry(const std::filesystem::path& entry) {
  // The attributes of the entry itself: a link's own, never its target's.
  const DWORD attributes = ::GetFileAttributesW(entry.c_str());
  return attributes != INVALID_FILE_ATTRIBUTES &&
         (attributes & (FILE_ATTRIBUTE_HIDDEN | FILE_ATTRIBUTE_SYSTEM)) != 0;
}

}  // namespace vm
