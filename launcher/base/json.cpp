#include "launcher/base/json.h"

namespace vm::json {

namespace detail {

Result<element> parseDocument(simdjson::dom::parser& parser, std::string_view text) {
  // Invalid UTF-8 can only stand inside strings of otherwise valid JSON; read it as U+FFFD.
  std::string repaired;
  if (!simdjson::validate_utf8(text.data(), text.size())) {
    repaired = text::sanitizeUTF8(text);
    text = repaired;
  }
  simdjson::padded_string padded(text);
  element doc;
  const auto err = parser.parse(padded).get(doc);
  if (err) return makeError(simdjson::error_message(err));
  return doc;
}

size_t firstValueLength(std::string_view s) {
  size_t i = 0;
  auto space = [](char c) { return c == ' ' || c == '\t' || c == '\n' || c == '\r'; };
  while (i < s.size() && space(s[i])) ++i;
  if (i == s.size()) return 0;
  const char c = s[i];
  if (c == '{' || c == '[' || c == '"') {
    int depth = 0;
    bool inString = false;
    for (; i < s.size(); ++i) {
      const char x = s[i];
      if (inString) {
        if (x == '\\') {
          ++i;
        } else if (x == '"') {
          inString = false;
          if (depth == 0) return i + 1;
        }
      } else if (x == '"') {
        inString = true;
      } else if (x == '{' || x == '[') {
        ++depth;
      } else if (x == '}' || x == ']') {
        if (--depth == 0) return i + 1;
        if (depth < 0) return i + 1;  // let the parser report the error
      }
    }
    return s.size();
  }
  // A scalar ends at white space or a structural character.
  while (i < s.size() && !space(s[i]) && s[i] != ',' && s[i] != ']' && s[i] != '}' && s[i] != '{' &&
         s[i] != '[' && s[i] != '"')
    ++i;
  return i;
}

}  // namespace detail

void appendString(std::string& out, std::string_view s) {
  static constexpr char kHex[] = "0123456789abcdef";
  out.reserve(out.size() + s.size() + 2);
  out += '"';
  // Text that needs no escape is appended in runs, not one character at a time.
  size_t run = 0;
  const auto escape = [&](size_t at, size_t n, std::string_view replacement) {
    out.append(s.substr(run, at - run));
    out.append(replacement);
    run = at + n;
  };
  for (size_t i = 0; i < s.size();) {
    const unsigned char c = static_cast<unsigned char>(s[i]);
    if (c < 0x80) {
      char hex[6] = {'\\', 'u', '0', '0', kHex[c >> 4], kHex[c & 15]};
      switch (c) {
        case '"':
          escape(i, 1, "\\\"");
          break;
        case '\\':
          escape(i, 1, "\\\\");
          break;
        case '\n':
          escape(i, 1, "\\n");
          break;
        case '\r':
          escape(i, 1, "\\r");
          break;
        case '\t':
          escape(i, 1, "\\t");
          break;
        case '<':
        case '>':
        case '&':
          escape(i, 1, std::string_view(hex, 6));
          break;
        default:
          if (c < 0x20) escape(i, 1, std::string_view(hex, 6));
      }
      ++i;
      continue;
    }
    char32_t cp;
    const size_t n = text::decodeUTF8(s, i, cp);
    if (cp == 0xFFFD && n == 1) {
      escape(i, n, "\\ufffd");
    } else if (cp == 0x2028 || cp == 0x2029) {
      // Line and paragraph separators break script embedding; escape them as well.
      escape(i, n, cp == 0x2028 ? "\\u2028" : "\\u2029");
    }
    i += n;
  }
  out.append(s.substr(run));
  out += '"';
}

}  // namespace vm::json
