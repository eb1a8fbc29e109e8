/*
 * Reduces an absolute http(s) address to a lower-case origin and compares that with a given one.
 * Only the address is normalised in the comparison, so the origin passed in must already have the
 * form originOf gives.
 */
#include "launcher/shell/page_origin.h"

namespace vm::shell {

namespace {
std::string lower(std::string_view s) {
  std::string out(s);
  for (char& c : out)
    if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
  return out;
}
}  // namespace

std::string originOf(std::string_view uri) {
  const size_t colon = uri.find("://");
  if (colon == std::string_view::npos) return "";
  const std::string scheme = lower(uri.substr(0, colon));
  if (scheme != "http" && scheme != "https") return "";
  std::string_view authority = uri.substr(colon + 3);
  authority = authority.substr(0, authority.find_first_of("/?#"));
  if (authority.empty()) return "";
  for (char c : authority)
    if (c == '@' || c == '\\' || static_cast<unsigned char>(c) <= 0x20) return "";
  return scheme + "://" + lower(authority);
}

bool isOwnAddress(std::string_view uri, std::string_view origin) {
  const std::string own = originOf(uri);
  return !own.empty() && own == origin;
}

}  // namespace vm::shell
