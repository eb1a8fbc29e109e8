// Percent escapes: written for the URLs the HTTP client sends, read in the requests the loopback
// servers take.
#include <string>
#include <string_view>

#include "launcher/net/url_escape.h"

namespace vm::http {

namespace {

void appendEscaped(std::string& out, unsigned char c) {
  static constexpr char kHex[] = "0123456789ABCDEF";
  out += '%';
  out += kHex[c >> 4];
  out += kHex[c & 15];
}

int hexValue(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  return -1;
}

// The value of the `digits` hex digits at `at`, or -1 when there are not that many.
int hexAt(std::string_view s, size_t at, size_t digits) {
  if (at + digits > s.size()) return -1;
  int value = 0;
  for (size_t i = at; i < at + digits; ++i) {
    const int v = hexValue(s[i]);
    if (v < 0) return -1;
    value = value * 16 + v;
  }
  return value;
}

void appendUtf8(std::string& out, int code) {
  if (code < 0x80) {
    out += static_cast<char>(code);
  } else if (code < 0x800) {
    out += static_cast<char>(0xC0 | (code >> 6));
    out += static_cast<char>(0x80 | (code & 0x3F));
  } else if (code < 0xD800 || code >= 0xE000) {  // a lone surrogate is no character
    out += static_cast<char>(0xE0 | (code >> 12));
    out += static_cast<char>(0x80 | ((code >> 6) & 0x3F));
    out += static_cast<char>(0x80 | (code & 0x3F));
  }
}

}  // namespace

std::string queryEscape(std::string_view s) {
  std::string out;
  out.reserve(s.size() * 3);
  for (unsigned char c : s) {
    if ((c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '-' ||
        c == '_' || c == '.' || c == '~') {
      out += static_cast<char>(c);
    } else if (c == ' ') {
      out += '+';
    } else {
      appendEscaped(out, c);
    }
  }
  return out;
}

// So that a game file whose name holds a space reaches the server. Nothing else is escaped: the
// URL may already carry escapes, and "%", "?" and "#" keep their meaning.
std::string requestUrl(std::string_view url) {
  std::string out;
  out.reserve(url.size());
  for (const unsigned char c : url) {
    if (c > 0x20 && c != 0x7f) {
      out += static_cast<char>(c);
    } else {
      appendEscaped(out, c);
    }
  }
  return out;
}

// Browsers still send %uXXXX for some characters, so it is read as well.
std::string percentDecode(std::string_view s, bool plusIsSpace) {
  std::string out;
  out.reserve(s.size());
  for (size_t i = 0; i < s.size(); ++i) {
    const char c = s[i];
    if (c == '%' && i + 1 < s.size() && s[i + 1] == 'u') {
      const int code = hexAt(s, i + 2, 4);
      if (code >= 0) {
        appendUtf8(out, code);
        i += 5;
        continue;
      }
    } else if (c == '%') {
      const int byte = hexAt(s, i + 1, 2);
      if (byte >= 0) {
        out += static_cast<char>(byte);
        i += 2;
        continue;
      }
    }
    out += plusIsSpace && c == '+' ? ' ' : c;
  }
  return out;
}

}  // namespace vm::http
