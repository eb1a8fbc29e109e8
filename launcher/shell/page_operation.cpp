/*
 * Turns a method name and its JSON arguments into a checked PageOperation. The name is looked up
 * in a fixed table first, the kind found decides how the arguments are parsed, and the first
 * failed check returns an error, so a caller gets a complete operation or none.
 */
#include "launcher/shell/page_operation.h"

#include <vector>

#include "launcher/base/json.h"
#include "launcher/shell/bridge_protocol.h"

namespace vm::shell {

namespace {

using Kind = PageOperation::Kind;

struct Name {
  std::string_view method;
  Kind kind;
};
constexpr Name kNames[] = {
    {"Shell.Show", Kind::Show},
    {"Shell.Hide", Kind::Hide},
    {"Shell.Minimise", Kind::Minimise},
    {"Shell.SetSize", Kind::SetSize},
    {"Shell.SetPosition", Kind::SetPosition},
    {"Shell.Quit", Kind::Quit},
    {"Shell.OpenURL", Kind::OpenURL},
    {"Shell.StartDrag", Kind::StartDrag},
    {"Shell.DomReady", Kind::DomReady},
};

// X11 carries window sizes and positions in 16 bits; larger values would wrap.
constexpr int64_t kMaxCoordinate = 32767;

}  // namespace

Result<PageOperation> decodePageOperation(std::string_view method, std::string_view argsJson) {
  PageOperation op;
  bool known = false;
  for (const auto& n : kNames)
    if (n.method == method) op.kind = n.kind, known = true;
  if (!known) return makeError("unknown method " + std::string(method));

  if (op.kind == Kind::SetSize || op.kind == Kind::SetPosition) {
    // 64-bit elements let a value such as 3000000000 reach the range check intact; whatever passes
    // it fits the int fields.
    std::vector<int64_t> numbers;
    if (!json::readInto(argsJson, numbers, json::Mode::Strict) || numbers.size() != 2)
      return makeError(std::string(method) + " expects two integers");
    // A size starts at 1, a position at -32768, the lowest signed 16-bit value: [0, 600] is
    // refused for SetSize but accepted for SetPosition.
    const int64_t low = op.kind == Kind::SetSize ? 1 : -kMaxCoordinate - 1;
    for (int64_t n : numbers)
      if (n < low || n > kMaxCoordinate)
        return makeError(std::string(method) + " value out of range: " + std::to_string(n));
    op.x = static_cast<int>(numbers[0]);
    op.y = static_cast<int>(numbers[1]);
    return op;
  }
  if (op.kind == Kind::OpenURL) {
    std::vector<std::string> texts;
    if (!json::readInto(argsJson, texts, json::Mode::Strict) || texts.size() != 1)
      return makeError("Shell.OpenURL expects one address");
    if (!isWebAddress(texts[0])) return makeError("only http and https addresses open");
    op.url = std::move(texts[0]);
    return op;
  }
  // The remaining kinds need an empty array; even a well-formed ["x"] is refused.
  std::vector<std::string> none;
  if (!json::readInto(argsJson, none, json::Mode::Strict) || !none.empty())
    return makeError(std::string(method) + " takes no arguments");
  return op;
}

}  // namespace vm::shell
