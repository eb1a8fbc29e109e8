// The bridge's call decoder on any message: what it answers is well formed JSON in every part
// the shells echo back or pass on, and an answer built from it is JSON too.
#include <simdjson.h>

#include "launcher/shell/bridge_protocol.h"
#include "tests/fuzz/fuzz_check.h"

using vm::fuzz::check;

namespace {

bool isJson(std::string_view text, simdjson::dom::element_type* type = nullptr) {
  simdjson::dom::parser parser;
  simdjson::dom::element e;
  if (parser.parse(simdjson::padded_string(text)).get(e)) return false;
  if (type) *type = e.type();
  return true;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  std::string id = "null";
  auto call = vm::shell::parseCall(vm::fuzz::textOf(data, size), &id);
  check(isJson(id), "the echoed id is not JSON");
  check(isJson(vm::shell::encodeAnswer(id, {false, std::string(vm::fuzz::textOf(data, size))})),
        "an error answer is not JSON");
  if (!call) return 0;
  check(call->idJson == id, "the id handed out differs from the call's");
  check(!call->method.empty(), "a call without a method");
  simdjson::dom::element_type type{};
  check(isJson(call->argsJson, &type) && type == simdjson::dom::element_type::ARRAY,
        "the arguments are not a JSON array");
  check(isJson(vm::shell::encodeAnswer(call->idJson, {true, call->argsJson})),
        "a result answer is not JSON");
  return 0;
}
