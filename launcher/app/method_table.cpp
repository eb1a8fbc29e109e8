/*
 * Runs a page call: the name selects an invoker stored by add, the argument text is parsed, and
 * the invoker checks, calls and encodes.
 */
#include "launcher/app/method_table.h"

#include <algorithm>

namespace vm {

shell::CallAnswer MethodTable::call(std::string_view method, std::string_view argsJson) const {
  // The maps are keyed by std::string, so the view is copied for the lookup.
  auto it = methods_.find(std::string(method));
  if (it == methods_.end()) return {false, "unknown method " + std::string(method)};
  simdjson::dom::parser parser;
  simdjson::padded_string padded(argsJson.empty() ? std::string_view("[]") : argsJson);
  simdjson::dom::element doc;
  // A parse error short-circuits the test, so doc.type() is read only from a parsed document.
  if (parser.parse(padded).get(doc) || doc.type() != simdjson::dom::element_type::ARRAY)
    return {false, "arguments must be a JSON array"};
  // What a method throws is caught once, by the shell's bridge endpoint.
  return it->second(simdjson::dom::array(doc));
}

// The map has no order of its own, hence the sort.
std::vector<std::string> MethodTable::names() const {
  std::vector<std::string> out;
  out.reserve(arities_.size());
  for (const auto& [name, count] : arities_) out.push_back(name);
  std::sort(out.begin(), out.end());
  return out;
}

std::optional<size_t> MethodTable::arity(std::string_view method) const {
  auto it = arities_.find(std::string(method));
  if (it == arities_.end()) return std::nullopt;
  return it->second;
}

}  // namespace vm
