// Standard error on Windows: one WriteFile per call on the process's error handle, so the
// lines of concurrent tasks stay whole.
#include <windows.h>

#include "launcher/base/console.h"

namespace vm::console {

void writeError(std::string_view text) {
  const HANDLE out = ::GetStdHandle(STD_ERROR_HANDLE);
  if (out == nullptr || out == INVALID_HANDLE_VALUE) return;  // a program without a console
  size_t off = 0;
  while (off < text.size()) {
    DWORD n = 0;
    const DWORD want = static_cast<DWORD>(std::min<size_t>(text.size() - off, 1u << 30));
    if (!::WriteFile(out, text.data() + off, want, &n, nullptr) || n == 0) break;
    off += n;
  }
}

}  // namespace vm::console
