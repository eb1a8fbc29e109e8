// The page-operation decoder on any method name and argument text (the input's first line is
// the method): what it accepts stays within what the window system and the system browser can
// be given.
#include "launcher/shell/bridge_protocol.h"
#include "launcher/shell/page_operation.h"
#include "tests/fuzz/fuzz_check.h"

using vm::fuzz::check;
using Kind = vm::shell::PageOperation::Kind;

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const std::string_view text = vm::fuzz::textOf(data, size);
  const size_t nl = text.find('\n');
  const std::string_view method = text.substr(0, nl);
  const std::string_view args = nl == std::string_view::npos ? "[]" : text.substr(nl + 1);
  auto op = vm::shell::decodePageOperation(method, args);
  if (!op) return 0;
  check(method.starts_with("Shell."), "a page operation without the reserved prefix");
  if (op->kind == Kind::SetSize)
    check(op->x >= 1 && op->y >= 1 && op->x <= 32767 && op->y <= 32767, "a size out of range");
  if (op->kind == Kind::SetPosition)
    check(op->x >= -32768 && op->y >= -32768 && op->x <= 32767 && op->y <= 32767,
          "a position out of range");
  if (op->kind == Kind::OpenURL)
    check(vm::shell::isWebAddress(op->url), "an address other than http or https");
  else
    check(op->url.empty(), "an address on an operation that takes none");
  return 0;
}
