// Percent-escaping for the URLs the HTTP client sends.
#include <string>
#include <string_view>

#include "launcher/base/http.h"

namespace vm::http {

namespace {

void appendEscaped(std::string& out, unsigned char c) {
  static constexpr char kHex[] = "0123456789ABCDEF";
  out += '%';
  out += kHex[c >> 4];
  out += kHex[c & 15];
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

}  // namespace vm::http
