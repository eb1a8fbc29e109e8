/*
 * Fills a buffer from the system's preferred random generator, in pieces of at most 1 GiB because
 * the call counts in a ULONG; after an error the buffer may be partly filled.
 */
#include <windows.h>
// bcrypt.h needs the types of windows.h first.
#include <bcrypt.h>

#include "launcher/base/random.h"
#include "launcher/base/windows/system_error.h"

namespace vm {

Result<void> randomBytes(void* data, size_t size) {
  auto* out = static_cast<unsigned char*>(data);
  while (size > 0) {
    const ULONG chunk = static_cast<ULONG>(std::min<size_t>(size, 1u << 30));
    const NTSTATUS status = ::BCryptGenRandom(nullptr, out, chunk, BCRYPT_USE_SYSTEM_PREFERRED_RNG);
    if (status < 0) return windowsError("random source", static_cast<unsigned long>(status));
    out += chunk;
    size -= chunk;
  }
  return {};
}

}  // namespace vm
