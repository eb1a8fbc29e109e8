/*
 * Fills a buffer from the kernel's getrandom, carrying on after short or interrupted reads until
 * the whole size is there.
 */
#include <sys/random.h>

#include <cerrno>
#include <cstring>

#include "launcher/base/random.h"

namespace vm {

Result<void> randomBytes(void* data, size_t size) {
  auto* out = static_cast<unsigned char*>(data);
  size_t got = 0;
  while (got < size) {
    // Flags 0 waits until the kernel's pool is initialised.
    const ssize_t n = ::getrandom(out + got, size - got, 0);
    if (n < 0) {
      if (errno == EINTR) continue;
      return makeError(std::string("random source: ") + std::strerror(errno));
    }
    got += static_cast<size_t>(n);
  }
  return {};
}

}  // namespace vm
