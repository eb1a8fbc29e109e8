// Standard error on POSIX systems: descriptor 2, written directly rather than through stdio so
// a line is one write(2) whatever buffering the C library chose.
#include <unistd.h>

#include <cerrno>

#include "launcher/base/console.h"

namespace vm::console {

void writeError(std::string_view text) {
  size_t off = 0;
  while (off < text.size()) {
    const ssize_t n = ::write(STDERR_FILENO, text.data() + off, text.size() - off);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) break;
    off += static_cast<size_t>(n);
  }
}

}  // namespace vm::console
