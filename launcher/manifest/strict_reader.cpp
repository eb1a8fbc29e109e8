#include "launcher/manifest/strict_reader.h"

#include <simdjson.h>

#include <algorithm>
#include <array>
#include <cstring>
#include <string>
#include <tuple>
#include <type_traits>
#include <utility>
#include <vector>

#include "launcher/base/json.h"
#include "launcher/base/text.h"
#include "launcher/manifest/keys.h"

namespace vm::strict {

namespace {

namespace od = simdjson::ondemand;
namespace key = manifest_key;

// How reading one value went. A wrongly typed value has still been read through, so the
// caller may go on; a syntax error ends the whole read.
enum class Outcome { Ok, WrongType, Syntax };

// The records read, each with its fields by key.
struct Head {
  std::string Version = "--";
  std::string PathOffset;
  std::vector<ManifestEntry> Paks;
};
struct JournalHead {
  uint32_t ManifestCRC = 0;
  int64_t ManifestSize = -1;  // a size no file has: a line without the key names no manifest
};

template <class R>
struct Fields;
template <>
struct Fields<Head> {
  static constexpr auto list = std::make_tuple(json::field(key::kVersion, &Head::Version),
                                               json::field(key::kPathOffset, &Head::PathOffset),
                                               json::field(key::kPaks, &Head::Paks));
};
template <>
struct Fields<ManifestEntry> {
  static constexpr auto list = std::make_tuple(
      json::field(key::kName, &ManifestEntry::Name), json::field(key::kCrc, &ManifestEntry::CRC),
      json::field(key::kSize, &ManifestEntry::SizeInBytes),
      json::field(key::kFastVerify, &ManifestEntry::FastVerify));
};
template <>
struct Fields<JournalHead> {
  static constexpr auto list =
      std::make_tuple(json::field(key::kManifestCrc, &JournalHead::ManifestCRC),
                      json::field(key::kManifestSize, &JournalHead::ManifestSize));
};

struct Reader {
  std::string error;
  // Keeps the names the text does not hold as they stand.
  ManifestListing& names;
  const char* textEnd = nullptr;
  // Room for the entries of a list, guessed from the size of the text, so a long list neither
  // grows by copies of itself nor touches fresh memory for each copy.
  size_t entriesHint = 0;
  Outcome wrongType(std::string what) {
    if (error.empty()) error = std::move(what);
    return Outcome::WrongType;
  }
  Outcome syntax(simdjson::error_code code) {
    error = simdjson::error_message(code);
    return Outcome::Syntax;
  }
};

// Reads through a value no field takes, checking it as strictly as one that a field takes.
Outcome skipValue(od::value v, Reader& r) {
  od::json_type type;
  if (auto e = v.type().get(type)) return r.syntax(e);
  switch (type) {
    case od::json_type::array: {
      od::array array;
      if (auto e = v.get_array().get(array)) return r.syntax(e);
      for (auto item : array) {
        od::value x;
        if (auto e = item.get(x)) return r.syntax(e);
        if (skipValue(x, r) == Outcome::Syntax) return Outcome::Syntax;
      }
      return Outcome::Ok;
    }
    case od::json_type::object: {
      od::object object;
      if (auto e = v.get_object().get(object)) return r.syntax(e);
      for (auto field : object) {
        std::string_view key;
        if (auto e = field.unescaped_key().get(key)) return r.syntax(e);
        if (skipValue(field.value(), r) == Outcome::Syntax) return Outcome::Syntax;
      }
      return Outcome::Ok;
    }
    case od::json_type::number: {
      od::number n;
      if (auto e = v.get_number().get(n)) return r.syntax(e);
      return Outcome::Ok;
    }
    case od::json_type::string: {
      std::string_view s;
      if (auto e = v.get_string().get(s)) return r.syntax(e);
      return Outcome::Ok;
    }
    case od::json_type::boolean: {
      bool b;
      if (auto e = v.get_bool().get(b)) return r.syntax(e);
      return Outcome::Ok;
    }
    case od::json_type::null: {
      bool null = false;
      if (auto e = v.is_null().get(null)) return r.syntax(e);
      if (!null) return r.syntax(simdjson::N_ATOM_ERROR);
      return Outcome::Ok;
    }
  }
  return r.syntax(simdjson::TAPE_ERROR);
}

// A value of the wrong type is read through before it is reported.
Outcome wrong(od::value v, Reader& r, const char* what) {
  if (skipValue(v, r) == Outcome::Syntax) return Outcome::Syntax;
  return r.wrongType(what);
}

bool isNull(od::value v) {
  bool null = false;
  return !v.is_null().get(null) && null;
}

// Checks that a field's value is of type `want`. Null is no value: Ok with `present` false,
// and the field stays as it is. Any other type is read through and reported.
Outcome expect(od::value v, od::json_type want, const char* what, Reader& r, bool& present) {
  present = false;
  od::json_type type;
  if (auto e = v.type().get(type)) return r.syntax(e);
  if (type == od::json_type::null)
    return isNull(v) ? Outcome::Ok : r.syntax(simdjson::N_ATOM_ERROR);
  if (type != want) return wrong(v, r, what);
  present = true;
  return Outcome::Ok;
}

// A string field; null leaves it as it is.
Outcome readString(od::value v, std::string& out, Reader& r) {
  // Most values are what they should be; a failed get leaves the value unread for the checks
  // below.
  std::string_view direct;
  if (!v.get_string().get(direct)) {
    out.assign(direct);
    return Outcome::Ok;
  }
  bool present = false;
  if (const Outcome o = expect(v, od::json_type::string, "expected a string", r, present);
      o != Outcome::Ok || !present)
    return o;
  std::string_view s;
  if (auto e = v.get_string().get(s)) return r.syntax(e);
  out.assign(s);
  return Outcome::Ok;
}

// A whole number that fits 64 bits signed; a fraction or an exponent is of the wrong type.
Outcome readInt64(od::value v, int64_t& out, Reader& r, const char* what) {
  // A whole number is taken at once; anything else, a fraction included, is left unread by the
  // failed get and classified below.
  int64_t direct = 0;
  if (!v.get_int64().get(direct)) {
    out = direct;
    return Outcome::Ok;
  }
  bool present = false;
  if (const Outcome o = expect(v, od::json_type::number, what, r, present);
      o != Outcome::Ok || !present)
    return o;
  od::number_type kind;
  if (auto e = v.get_number_type().get(kind)) return r.syntax(e);
  if (kind != od::number_type::signed_integer) return wrong(v, r, what);
  int64_t n = 0;
  if (auto e = v.get_int64().get(n)) return r.syntax(e);
  out = n;
  return Outcome::Ok;
}

Outcome readUint32(od::value v, uint32_t& out, Reader& r) {
  int64_t n = out;
  const Outcome o = readInt64(v, n, r, "expected an unsigned 32-bit integer");
  if (o != Outcome::Ok) return o;
  if (n < 0 || n > 0xFFFFFFFFLL) return r.wrongType("number out of range for uint32");
  out = static_cast<uint32_t>(n);
  return Outcome::Ok;
}

// A key as the text holds it when it has no escapes (the usual case), so reading it writes
// nothing; one with escapes is unescaped.
simdjson::error_code readKey(simdjson::simdjson_result<od::field>& member, std::string_view& key,
                             const char* textEnd) {
  od::raw_json_string raw;
  if (auto e = member.key().get(raw)) return e;
  const char* begin = raw.raw();
  const auto* end =
      static_cast<const char*>(std::memchr(begin, '"', static_cast<size_t>(textEnd - begin)));
  if (end && !std::memchr(begin, '\\', static_cast<size_t>(end - begin))) {
    key = std::string_view(begin, static_cast<size_t>(end - begin));
    return simdjson::SUCCESS;
  }
  return member.unescaped_key().get(key);
}

// The fields of one record, matched by key: a key spelled exactly wins over its case variants
// wherever they stand; among variants alone the later one counts. Values under exact keys go
// into `exact`, under variants into `variant`; the record is put together at the end, so a
// variant that an exact key overrules is never looked at beyond its syntax.
template <class R, size_t N>
class RecordFields {
 public:
  explicit RecordFields(const std::array<std::string_view, N>& keys) : keys_(keys) {}

  // Reads the object; `field(index, value, into)` reads one value into the given record.
  template <class ReadField>
  Outcome read(od::object object, Reader& r, ReadField&& field) {
    for (auto member : object) {
      std::string_view key;
      if (auto e = readKey(member, key, r.textEnd)) return r.syntax(e);
      od::value value;
      if (auto e = member.value().get(value)) return r.syntax(e);
      const auto [i, isExact] = match(key);
      Outcome o = Outcome::Ok;
      if (i == N) {
        o = skipValue(value, r);
      } else if (isExact) {
        exactSeen_[i] = true;
        o = field(i, value, exact_);
        if (o == Outcome::WrongType) exactFailed_ = true;
      } else if (exactSeen_[i]) {
        o = skipValue(value, r);
      } else {
        variantSeen_[i] = true;
        o = field(i, value, variant_);
        if (o == Outcome::WrongType) variantFailed_[i] = true;
      }
      if (o == Outcome::Syntax) return o;
    }
    if (exactFailed_) return Outcome::WrongType;
    for (size_t i = 0; i < N; ++i)
      if (!exactSeen_[i] && variantFailed_[i]) return Outcome::WrongType;
    return Outcome::Ok;
  }

  // Field i was given only by case variants: the record takes their value.
  bool takesVariant(size_t i) const { return !exactSeen_[i] && variantSeen_[i]; }
  R& exact() { return exact_; }
  R& variant() { return variant_; }

 private:
  std::pair<size_t, bool> match(std::string_view key) const {
    for (size_t i = 0; i < N; ++i)
      if (key == keys_[i]) return {i, true};
    for (size_t i = 0; i < N; ++i)
      if (text::equalFoldASCII(key, keys_[i])) return {i, false};
    return {N, false};
  }

  const std::array<std::string_view, N>& keys_;
  R exact_, variant_;
  std::array<bool, N> exactSeen_{}, variantSeen_{}, variantFailed_{};
  bool exactFailed_ = false;
};

Outcome readValue(od::value v, std::string& out, Reader& r) {
  return readString(v, out, r);
}
Outcome readValue(od::value v, uint32_t& out, Reader& r) {
  return readUint32(v, out, r);
}
Outcome readValue(od::value v, int64_t& out, Reader& r) {
  return readInt64(v, out, r, "expected a 64-bit integer");
}
// A name: a view of the text when the text holds it as it is, else a kept unescaped copy.
Outcome readValue(od::value v, std::string_view& out, Reader& r) {
  std::string_view token = v.raw_json_token();
  if (token.size() >= 2 && token.front() == '"') {
    // The token runs on over the white space up to the next one.
    token = token.substr(0, token.find_last_not_of(" \t\r\n") + 1);
    if (token.size() >= 2 && token.back() == '"') {
      const std::string_view raw = token.substr(1, token.size() - 2);
      if (raw.find('\\') == std::string_view::npos) {
        out = raw;
        return Outcome::Ok;
      }
    }
  }
  std::string copy;
  const Outcome o = readString(v, copy, r);
  if (o == Outcome::Ok) out = r.names.keep(copy);
  return o;
}
Outcome readValue(od::value v, std::vector<ManifestEntry>& out, Reader& r);

// A record by the fields its JSON binding lists, each read by the type of its member.
template <class R>
Outcome readRecord(od::object object, R& out, Reader& r) {
  constexpr auto& schema = Fields<R>::list;
  constexpr size_t N = std::tuple_size_v<std::remove_cvref_t<decltype(schema)>>;
  const auto keys = std::apply(
      [](const auto&... f) { return std::array<std::string_view, N>{f.key...}; }, schema);
  RecordFields<R, N> fields(keys);
  const Outcome o = fields.read(object, r, [&](size_t i, od::value value, R& into) {
    Outcome result = Outcome::Ok;
    size_t k = 0;
    std::apply(
        [&](const auto&... f) {
          ((k++ == i ? (void)(result = readValue(value, into.*(f.member), r)) : (void)0), ...);
        },
        schema);
    return result;
  });
  if (o != Outcome::Ok) return o;
  out = std::move(fields.exact());
  size_t k = 0;
  std::apply(
      [&](const auto&... f) {
        ((fields.takesVariant(k++)
              ? (void)(out.*(f.member) = std::move(fields.variant().*(f.member)))
              : (void)0),
         ...);
      },
      schema);
  return Outcome::Ok;
}

Outcome readEntry(od::value v, ManifestEntry& out, Reader& r) {
  bool present = false;
  if (const Outcome o =
          expect(v, od::json_type::object, "cannot read a non-object as a record", r, present);
      o != Outcome::Ok || !present)
    return o;
  od::object object;
  if (auto e = v.get_object().get(object)) return r.syntax(e);
  return readRecord(object, out, r);
}

Outcome readValue(od::value v, std::vector<ManifestEntry>& out, Reader& r) {
  bool present = false;
  if (const Outcome o = expect(v, od::json_type::array, "expected an array", r, present);
      o != Outcome::Ok)
    return o;
  if (!present) {
    out.clear();  // null empties the list
    return Outcome::Ok;
  }
  od::array array;
  if (auto e = v.get_array().get(array)) return r.syntax(e);
  std::vector<ManifestEntry> entries;
  entries.reserve(std::exchange(r.entriesHint, 0));
  Outcome result = Outcome::Ok;
  for (auto item : array) {
    od::value x;
    if (auto e = item.get(x)) return r.syntax(e);
    ManifestEntry entry;
    const Outcome o = readEntry(x, entry, r);
    if (o == Outcome::Syntax) return o;
    if (o == Outcome::WrongType) result = o;  // the rest is still read for its syntax
    if (result == Outcome::Ok) entries.push_back(std::move(entry));
  }
  if (result == Outcome::Ok) out = std::move(entries);
  return result;
}

// Whether nothing but white space follows what was read of the document.
bool atEnd(od::document& doc) {
  const char* at = nullptr;
  return doc.current_location().get(at) != simdjson::SUCCESS;
}

// Every name must stay below the game folder.
Result<void> checkNames(const Head& m) {
  return checkEntryNames(m.Paks);
}

// Reads the one record `text` holds, valid UTF-8 with the parser's room after it up to
// `capacity`; a document of null alone is a record of start values.
template <class R>
Result<R> readDocument(std::string_view text, size_t capacity, ManifestListing& names) {
  od::parser parser;
  od::document doc;
  if (auto e =
          parser.iterate(simdjson::padded_string_view(text.data(), text.size(), capacity)).get(doc))
    return makeError(simdjson::error_message(e));
  Reader r{.error = {}, .names = names, .textEnd = text.data() + text.size()};
  r.entriesHint = text.size() / kTypicalEntryBytes;
  R m;
  od::json_type type;
  if (auto e = doc.type().get(type)) return makeError(simdjson::error_message(e));
  if (type == od::json_type::null) {
    std::string_view rest = text;
    const auto space = std::string_view(" \t\r\n");
    rest.remove_prefix(std::min(rest.find_first_not_of(space), rest.size()));
    rest = rest.substr(0, rest.find_last_not_of(space) + 1);
    if (rest != "null") return makeError(simdjson::error_message(simdjson::N_ATOM_ERROR));
    return m;
  }
  if (type != od::json_type::object) return makeError("cannot read a non-object as a record");
  od::object object;
  if (auto e = doc.get_object().get(object)) return makeError(simdjson::error_message(e));
  if (readRecord(object, m, r) != Outcome::Ok) return makeError(r.error);
  if (!atEnd(doc)) return makeError(simdjson::error_message(simdjson::TRAILING_CONTENT));
  return m;
}

// A line copied with the parser's room after it, as valid UTF-8 only (a line of other bytes
// was never written whole).
template <class R>
Result<R> readLine(std::string_view line, ManifestListing& names) {
  if (!simdjson::validate_utf8(line.data(), line.size())) return makeError("invalid UTF-8");
  std::string padded;
  padded.reserve(line.size() + simdjson::SIMDJSON_PADDING);
  padded.append(line);
  auto record = readDocument<R>(padded, padded.capacity(), names);
  // A name may point into the copy: keep one that outlives it.
  if constexpr (std::is_same_v<R, ManifestEntry>)
    if (record) record->Name = names.keep(record->Name);
  return record;
}

}  // namespace

Result<void> readManifest(std::string_view text, size_t capacity, ManifestListing& out) {
  auto head = readDocument<Head>(text, capacity, out);
  if (!head) return head.error();
  if (auto r = checkNames(*head); !r) return r;
  out.Version = std::move(head->Version);
  out.PathOffset = std::move(head->PathOffset);
  out.Paks = std::move(head->Paks);
  out.Path = ReadPath::Strict;
  return {};
}

bool readEntryLine(std::string_view line, ManifestEntry& out, ManifestListing& names) {
  auto entry = readLine<ManifestEntry>(line, names);
  if (!entry) return false;
  out = *entry;
  return true;
}

bool readJournalHead(std::string_view line, uint32_t& manifestCrc, int64_t& manifestSize) {
  ManifestListing names;  // a head has no names
  auto head = readLine<JournalHead>(line, names);
  if (!head) return false;
  manifestCrc = head->ManifestCRC;
  manifestSize = head->ManifestSize;
  return true;
}

}  // namespace vm::strict
