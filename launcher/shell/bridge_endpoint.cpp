/*
 * Turns one page message into one answer record, either on the calling thread through answer or,
 * for table methods, on a task through dispatch. Both first ask answerAtOnce, which settles
 * unreadable messages and shell operations itself; whatever it leaves goes through runCall to the
 * method table. Exceptions thrown by either kind of work become error answers in guarded, so the
 * page still gets a reply under its id.
 */
#include "launcher/shell/bridge_endpoint.h"

#include <exception>

#include "launcher/shell/page_operation.h"

namespace vm::shell {

namespace {

void perform(WindowOperations& window, const PageOperation& op) {
  using Kind = PageOperation::Kind;
  switch (op.kind) {
    case Kind::Show:
      return window.show();
    case Kind::Hide:
      return window.hide();
    case Kind::Minimise:
      return window.minimise();
    case Kind::SetSize:
      return window.setSize(op.x, op.y);
    case Kind::SetPosition:
      return window.setPosition(op.x, op.y);
    case Kind::Quit:
      return window.quit();
    case Kind::OpenURL:
      return window.openURL(op.url);
    case Kind::StartDrag:
      return window.startDrag();
    case Kind::DomReady:
      return window.domReady();
  }
}

// A method never fails towards the page by design; whatever is thrown is a fault, and it ends
// here as an error answer instead of ending the launcher.
template <class F>
CallAnswer guarded(F run) {
  try {
    return run();
  } catch (const std::exception& e) {
    return {false, std::string("internal error: ") + e.what()};
  } catch (...) {
    return {false, "internal error"};
  }
}

}  // namespace

BridgeEndpoint::BridgeEndpoint(WindowOperations& window, CallHandler calls)
    : window_(window), handler_(std::move(calls)) {}

bool BridgeEndpoint::answerAtOnce(std::string_view message, Call& call, std::string& answer) {
  // Stays "null" when parseCall fails before it reaches the id, as with text that is not JSON;
  // past that point even a refused call is answered under its own id.
  std::string id = "null";
  auto parsed = parseCall(message, &id);
  if (!parsed) {
    answer = encodeAnswer(id, {false, parsed.error().message});
    return true;
  }
  call = std::move(*parsed);
  if (!isShellOperation(call.method)) return false;
  answer = encodeAnswer(call.idJson, guarded([&]() -> CallAnswer {
                          auto op = decodePageOperation(call.method, call.argsJson);
                          if (!op) return {false, op.error().message};
                          perform(window_, *op);
                          return {true, "null"};
                        }));
  return true;
}

std::string BridgeEndpoint::runCall(const Call& call) {
  return encodeAnswer(call.idJson, guarded([&] { return handler_(call.method, call.argsJson); }));
}

std::string BridgeEndpoint::answer(std::string_view message) {
  Call call;
  std::string out;
  if (answerAtOnce(message, call, out)) return out;
  return runCall(call);
}

void BridgeEndpoint::dispatch(std::string_view message, const Reply& reply) {
  Call call;
  std::string out;
  if (answerAtOnce(message, call, out)) return reply(std::move(out));
  // Copied first because the task's capture moves call away, and the id is still needed when no
  // task starts. The capture also copies reply, since the caller's reference may be gone before
  // the task ends.
  const std::string idJson = call.idJson;
  const bool started =
      calls_.start([this, call = std::move(call), reply] { reply(runCall(call)); });
  if (!started) reply(encodeAnswer(idJson, {false, "no thread for the call"}));
}

}  // namespace vm::shell
