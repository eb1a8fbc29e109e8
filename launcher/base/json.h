#pragma once
// JSON reading and writing through one field binding per record.
//
// A record type R is bound once:
//   template <> struct vm::json::Schema<R> {
//     static constexpr auto fields = std::make_tuple(json::field("name", &R::Name), ...);
//   };
// Reading matches keys without regard to ASCII case (a key spelled exactly wins over its case
// variants, wherever they stand), ignores unknown keys, and either skips a wrongly typed value
// (Lenient) or rejects the whole input (Strict). Writing is compact, in field order, maps sorted by
// key, with <, > and & escaped.
#include <simdjson.h>

#include <array>
#include <concepts>
#include <cstdint>
#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <tuple>
#include <type_traits>
#include <vector>

#include "launcher/base/result.h"
#include "launcher/base/text.h"

namespace vm::json {

// A list that may be absent: absent is written as null, an existing empty list as [].
template <class T>
using List = std::optional<std::vector<T>>;

template <class R, class M>
struct FieldDef {
  std::string_view key;
  M R::*member;
};

template <class R, class M>
constexpr FieldDef<R, M> field(std::string_view key, M R::*member) {
  return {key, member};
}

template <class R>
struct Schema;

template <class R>
concept Record = requires {
  Schema<R>::fields;
};

enum class Mode { Lenient, Strict };

// ---------------------------------------------------------------- reading

namespace detail {

using simdjson::dom::element;
using simdjson::dom::element_type;

struct ReadContext {
  Mode mode;
  std::string error;
  bool fail(std::string what) {
    if (error.empty()) error = std::move(what);
    return false;
  }
};

inline bool isNull(element e) {
  return e.type() == element_type::NULL_VALUE;
}

template <class T>
struct IsOptional : std::false_type {};
template <class T>
struct IsOptional<std::optional<T>> : std::true_type {};
template <class T>
struct IsVector : std::false_type {};
template <class T>
struct IsVector<std::vector<T>> : std::true_type {};
template <class T>
struct IsMap : std::false_type {};
template <class T>
struct IsMap<std::map<std::string, T>> : std::true_type {};

template <class T>
bool decode(element e, T& out, ReadContext& ctx);

template <Record R>
inline constexpr size_t kFieldCount =
    std::tuple_size_v<std::remove_cvref_t<decltype(Schema<R>::fields)>>;

// The index of the field a key names (spelled exactly, or else without regard to case), or
// kFieldCount<R> when it names none.
template <Record R>
size_t fieldIndex(std::string_view key, bool exact) {
  size_t found = kFieldCount<R>, i = 0;
  auto one = [&](std::string_view fieldKey) {
    if (found == kFieldCount<R> && (exact ? key == fieldKey : text::equalFoldASCII(key, fieldKey)))
      found = i;
    ++i;
  };
  std::apply([&](const auto&... f) { (one(f.key), ...); }, Schema<R>::fields);
  return found;
}

template <Record R>
bool decodeField(size_t index, element value, R& out, ReadContext& ctx) {
  bool ok = true;
  size_t i = 0;
  auto one = [&](const auto& f) {
    if (i++ != index) return;
    auto tmp = out.*(f.member);
    ok = decode(value, tmp, ctx);
    if (ok) out.*(f.member) = std::move(tmp);
  };
  std::apply([&](const auto&... f) { (one(f), ...); }, Schema<R>::fields);
  return ok;
}

template <Record R>
bool decodeRecord(element e, R& out, ReadContext& ctx) {
  if (e.type() != element_type::OBJECT) return ctx.fail("cannot read a non-object as a record");
  const simdjson::dom::object object(e);
  // A field whose key is spelled exactly somewhere in the object ignores its case variants,
  // before or after it; among variants alone the later one counts.
  std::array<bool, kFieldCount<R>> spelledExactly{};
  for (const auto member : object)
    if (size_t i = fieldIndex<R>(member.key, true); i < kFieldCount<R>) spelledExactly[i] = true;
  for (const auto member : object) {
    size_t i = fieldIndex<R>(member.key, true);
    if (i == kFieldCount<R>) {
      i = fieldIndex<R>(member.key, false);
      if (i == kFieldCount<R> || spelledExactly[i]) continue;
    }
    if (!decodeField(i, member.value, out, ctx)) {
      if (ctx.mode == Mode::Strict) return false;
      ctx.error.clear();  // the wrongly typed value is skipped, the others apply
    }
  }
  return true;
}

template <class T>
bool decode(element e, T& out, ReadContext& ctx) {
  const auto type = e.type();
  if constexpr (std::is_same_v<T, std::string>) {
    if (type == element_type::NULL_VALUE) return true;
    if (type != element_type::STRING) return ctx.fail("expected a string");
    out = std::string(std::string_view(e));
    return true;
  } else if constexpr (std::is_same_v<T, bool>) {
    if (type == element_type::NULL_VALUE) return true;
    if (type != element_type::BOOL) return ctx.fail("expected a boolean");
    out = bool(e);
    return true;
  } else if constexpr (std::is_same_v<T, int64_t>) {
    if (type == element_type::NULL_VALUE) return true;
    if (type != element_type::INT64) return ctx.fail("expected a 64-bit integer");
    out = int64_t(e);
    return true;
  } else if constexpr (std::is_same_v<T, uint32_t>) {
    if (type == element_type::NULL_VALUE) return true;
    if (type == element_type::INT64) {
      const int64_t v = int64_t(e);
      if (v < 0 || v > 0xFFFFFFFFLL) return ctx.fail("number out of range for uint32");
      out = static_cast<uint32_t>(v);
      return true;
    }
    if (type == element_type::UINT64) return ctx.fail("number out of range for uint32");
    return ctx.fail("expected an unsigned 32-bit integer");
  } else if constexpr (IsOptional<T>::value) {
    if (type == element_type::NULL_VALUE) {
      out.reset();
      return true;
    }
    typename T::value_type v{};
    if (!decode(e, v, ctx)) return false;
    out = std::move(v);
    return true;
  } else if constexpr (IsVector<T>::value) {
    if (type == element_type::NULL_VALUE) {
      out.clear();
      return true;
    }
    if (type != element_type::ARRAY) return ctx.fail("expected an array");
    T items;
    for (element item : simdjson::dom::array(e)) {
      typename T::value_type v{};
      if (!decode(item, v, ctx)) return false;
      items.push_back(std::move(v));
    }
    out = std::move(items);
    return true;
  } else if constexpr (IsMap<T>::value) {
    if (type == element_type::NULL_VALUE) {
      out.clear();
      return true;
    }
    if (type != element_type::OBJECT) return ctx.fail("expected an object");
    for (auto [key, value] : simdjson::dom::object(e)) {
      typename T::mapped_type v{};
      if (!decode(value, v, ctx)) return false;
      out[std::string(key)] = std::move(v);
    }
    return true;
  } else if constexpr (Record<T>) {
    if (type == element_type::NULL_VALUE) return true;
    return decodeRecord(e, out, ctx);
  } else {
    static_assert(sizeof(T) == 0, "type has no JSON binding");
  }
}

// Parses a whole document; invalid UTF-8 inside strings is read as U+FFFD.
Result<element> parseDocument(simdjson::dom::parser& parser, std::string_view text);

// The length of the first JSON value in text (leading white space included), or 0.
size_t firstValueLength(std::string_view text);

}  // namespace detail

// Decodes a whole JSON text over `out`. Text that is not valid JSON, or whose top level has the
// wrong type, changes nothing and gives an error. In Strict mode any wrongly typed value
// anywhere changes nothing; in Lenient mode such values are skipped.
template <class T>
Result<void> readInto(std::string_view text, T& out, Mode mode) {
  simdjson::dom::parser parser;
  auto doc = detail::parseDocument(parser, text);
  if (!doc) return doc.error();
  detail::ReadContext ctx{mode, {}};
  T tmp = out;
  if (!detail::decode(*doc, tmp, ctx)) return makeError(ctx.error);
  out = std::move(tmp);
  return {};
}

// As readInto, but only the first JSON value of the text counts; what follows is not examined.
template <class T>
Result<void> readFirstValueInto(std::string_view text, T& out, Mode mode) {
  const size_t n = detail::firstValueLength(text);
  if (n == 0) return makeError("unexpected end of JSON input");
  return readInto(text.substr(0, n), out, mode);
}

// Decodes a parsed value (used for call arguments).
template <class T>
Result<void> decodeElement(simdjson::dom::element e, T& out, Mode mode) {
  detail::ReadContext ctx{mode, {}};
  T tmp = out;
  if (!detail::decode(e, tmp, ctx)) return makeError(ctx.error);
  out = std::move(tmp);
  return {};
}

// ---------------------------------------------------------------- writing

void appendString(std::string& out, std::string_view s);

template <class T>
void append(std::string& out, const T& v) {
  if constexpr (std::is_same_v<T, std::string> || std::is_same_v<T, std::string_view>) {
    appendString(out, v);
  } else if constexpr (std::is_same_v<T, const char*>) {
    appendString(out, v);
  } else if constexpr (std::is_same_v<T, bool>) {
    out += v ? "true" : "false";
  } else if constexpr (std::is_integral_v<T>) {
    out += std::to_string(v);
  } else if constexpr (std::is_same_v<T, std::nullptr_t>) {
    out += "null";
  } else if constexpr (detail::IsOptional<T>::value) {
    if (v) {
      append(out, *v);
    } else {
      out += "null";
    }
  } else if constexpr (detail::IsVector<T>::value) {
    out += '[';
    for (size_t i = 0; i < v.size(); ++i) {
      if (i) out += ',';
      append(out, v[i]);
    }
    out += ']';
  } else if constexpr (detail::IsMap<T>::value) {
    out += '{';  // std::map keeps keys in byte order
    bool first = true;
    for (const auto& [k, item] : v) {
      if (!first) out += ',';
      first = false;
      appendString(out, k);
      out += ':';
      append(out, item);
    }
    out += '}';
  } else if constexpr (Record<T>) {
    out += '{';
    bool first = true;
    std::apply(
        [&](const auto&... f) {
          ((out += first ? "" : ",", first = false, appendString(out, f.key), out += ':',
            append(out, v.*(f.member))),
           ...);
        },
        Schema<T>::fields);
    out += '}';
  } else {
    static_assert(sizeof(T) == 0, "type has no JSON binding");
  }
}

template <class T>
std::string write(const T& v) {
  std::string out;
  append(out, v);
  return out;
}

}  // namespace vm::json
