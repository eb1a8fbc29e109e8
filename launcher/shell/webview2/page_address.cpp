/*
 * Turns an address of the page's origin into the decoded path under which its file is looked up.
 * The origin is checked first, then the query and fragment are cut off, and only then are escapes
 * decoded, so an escaped "%3F" stays part of the path.
 */
#include "launcher/shell/webview2/page_address.h"

#include "launcher/shell/page_origin.h"

namespace vm::shell::webview2 {

namespace {
int hexValue(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  return -1;
}
}  // namespace

std::optional<std::string> pagePathOf(std::string_view uri) {
  if (!isOwnAddress(uri, kPageOrigin)) return std::nullopt;
  std::string_view rest = uri.substr(uri.find("://") + 3);
  const size_t slash = rest.find_first_of("/?#");
  rest = slash == std::string_view::npos ? std::string_view() : rest.substr(slash);
  rest = rest.substr(0, rest.find_first_of("?#"));
  std::string path;
  for (size_t i = 0; i < rest.size(); ++i) {
    if (rest[i] != '%') {
      path += rest[i];
      continue;
    }
    // Both digits must lie inside `rest`: "%2F" gives 2 * 16 + 15 = 47, a slash, while a trailing
    // "%2" is rejected.
    const int hi = i + 2 < rest.size() ? hexValue(rest[i + 1]) : -1;
    const int lo = hi >= 0 ? hexValue(rest[i + 2]) : -1;
    // A NUL would end the name early where the files are looked up on disk.
    if (lo < 0 || (hi == 0 && lo == 0)) return std::nullopt;
    path += static_cast<char>(hi * 16 + lo);
    i += 2;
  }
  if (path.empty()) path = "/";
  return path;
}

}  // namespace vm::shell::webview2
