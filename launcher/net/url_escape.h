#pragma once
// Percent escapes in URLs: the ones the HTTP client writes and the ones the loopback servers read.
#include <string>
#include <string_view>

namespace vm::http {

// Percent-escapes for a URL query component: letters, digits, "-", "_", ".", "~" stay, a space
// becomes "+", every other byte %XX in upper case.
std::string queryEscape(std::string_view s);

// The URL a request goes out with: a space or a control character, which libcurl refuses in a
// URL, as %XX; every other byte as it stands.
std::string requestUrl(std::string_view url);

// A request's path or query component with its escapes decoded: %XX (hex digits in either case)
// as that byte, %uXXXX as the code point in UTF-8 (a surrogate as nothing), and "+" as a space
// when `plusIsSpace` (query components). A "%" that starts no escape stays as it stands.
std::string percentDecode(std::string_view s, bool plusIsSpace);

}  // namespace vm::http
