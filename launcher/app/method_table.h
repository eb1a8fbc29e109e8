#pragma once
// Name -> argument decoding -> method -> result encoding, shared by both shells. Arguments are
// checked for count and JSON type before a method runs; a JSON null gives the empty value.
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <tuple>
#include <type_traits>
#include <unordered_map>
#include <vector>

#include "launcher/base/json.h"
#include "launcher/shell/shell.h"

namespace vm {

class MethodTable {
 public:
  template <class Obj, class R, class... A>
  void bind(std::string name, Obj& obj, R (Obj::*method)(A...)) {
    add<R, std::decay_t<A>...>(
        std::move(name), [&obj, method](auto&&... a) { return (obj.*method)(std::move(a)...); });
  }
  template <class Obj, class R, class... A>
  void bind(std::string name, Obj& obj, R (Obj::*method)(A...) const) {
    add<R, std::decay_t<A>...>(
        std::move(name), [&obj, method](auto&&... a) { return (obj.*method)(std::move(a)...); });
  }

  shell::CallAnswer call(std::string_view method, std::string_view argsJson) const;
  bool has(std::string_view method) const { return methods_.count(std::string(method)) != 0; }
  // The bound names, sorted, and the argument count of each: what the page's contract must
  // agree with.
  std::vector<std::string> names() const;
  std::optional<size_t> arity(std::string_view method) const;

 private:
  using Invoker = std::function<shell::CallAnswer(simdjson::dom::array args)>;

  template <class R, class... A, class F>
  void add(std::string name, F f) {
    arities_[name] = sizeof...(A);
    methods_[std::move(name)] = [f](simdjson::dom::array args) -> shell::CallAnswer {
      if (args.size() != sizeof...(A))
        return {false, "expected " + std::to_string(sizeof...(A)) + " arguments, got " +
                           std::to_string(args.size())};
      std::tuple<A...> values{};
      std::string error;
      size_t index = 0;
      auto decodeOne = [&](auto& value) {
        if (!error.empty()) return;
        simdjson::dom::element e = args.at(index++).value_unsafe();
        if (auto r = json::decodeElement(e, value, json::Mode::Strict); !r)
          error = "argument " + std::to_string(index) + ": " + r.error().message;
      };
      std::apply([&](auto&... v) { (decodeOne(v), ...); }, values);
      if (!error.empty()) return {false, error};
      if constexpr (std::is_void_v<R>) {
        std::apply(f, std::move(values));
        return {true, "null"};
      } else {
        return {true, json::write(std::apply(f, std::move(values)))};
      }
    };
  }

  std::unordered_map<std::string, Invoker> methods_;
  std::unordered_map<std::string, size_t> arities_;
};

}  // namespace vm
