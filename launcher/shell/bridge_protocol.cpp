/*
 * Reads the page's call messages and builds the answer and event records that go back. parseCall
 * checks size, syntax and shape in that order and keeps the id and arguments as minified JSON
 * text, so encodeAnswer can insert the id without parsing it again. The two tests at the end look
 * only at the text they are given.
 */
#include "launcher/shell/bridge_protocol.h"

#include <simdjson.h>

#include "launcher/base/json.h"
#include "launcher/base/text.h"

namespace vm::shell {

Result<Call> parseCall(std::string_view text, std::string* idOut) {
  if (text.size() > kMaxCallBytes) return makeError("call exceeds 1 MiB");
  simdjson::dom::parser parser;
  auto doc = json::detail::parseDocument(parser, text);
  if (!doc) return makeError("call is not JSON: " + doc.error().message);
  simdjson::dom::object obj;
  if (doc->get(obj)) return makeError("call is not an object");
  Call call;
  if (simdjson::dom::element id; !obj["id"].get(id)) call.idJson = simdjson::minify(id);
  // Handed out before the method and argument checks, so a call they refuse can still be answered
  // under its id.
  if (idOut) *idOut = call.idJson;
  std::string_view method;
  if (obj["method"].get(method) || method.empty()) return makeError("call names no method");
  call.method = std::string(method);
  // Missing or null args keep the default "[]", while {"args":5} is refused.
  if (simdjson::dom::element args; !obj["args"].get(args)) {
    if (args.type() == simdjson::dom::element_type::ARRAY) {
      call.argsJson = simdjson::minify(args);
    } else if (args.type() != simdjson::dom::element_type::NULL_VALUE) {
      return makeError("call arguments are not an array");
    }
  }
  return call;
}

std::string encodeAnswer(std::string_view idJson, const CallAnswer& answer) {
  std::string out = "{\"id\":";
  out += idJson.empty() ? std::string_view("null") : idJson;
  // On success json is already JSON text and goes in as it is; on failure it is plain text, which
  // appendString has to quote.
  if (answer.ok) {
    out += ",\"result\":";
    out += answer.json;
  } else {
    out += ",\"error\":";
    json::appendString(out, answer.json);
  }
  out += '}';
  return out;
}

std::string encodeEvent(std::string_view name, std::string_view payloadJson) {
  std::string out = "{\"event\":";
  json::appendString(out, name);
  out += ",\"data\":";
  out += payloadJson.empty() ? std::string_view("null") : payloadJson;
  out += '}';
  return out;
}

bool isShellOperation(std::string_view method) {
  return method.starts_with("Shell.");
}

bool isWebAddress(std::string_view url) {
  auto scheme = url.substr(0, url.find(':'));
  if (scheme.size() == url.size()) return false;
  const auto rest = url.substr(scheme.size());
  if (!rest.starts_with("://") || rest.size() <= 3) return false;
  for (char c : url)
    if (static_cast<unsigned char>(c) <= 0x20) return false;  // no spaces or control bytes
  return text::equalFoldASCII(scheme, "http") || text::equalFoldASCII(scheme, "https");
}

}  // namespace vm::shell
