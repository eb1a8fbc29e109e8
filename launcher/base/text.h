#pragma once
// Text helpers shared by the backend: UTF-8 repair, UTF-16 conversion, trimming, case folding.
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace vm::text {

// UTF-8 to zero-terminated UTF-16 for Windows calls: surrogate code points, code points above
// U+10FFFF and malformed bytes each become U+FFFD; a NUL inside the text passes through.
std::vector<char16_t> toUTF16Ptr(std::string_view utf8);

// Replaces every byte that is not part of valid UTF-8 with U+FFFD.
std::string sanitizeUTF8(std::string_view bytes);

// Removes Unicode white space from both ends (line breaks, NBSP, ideographic space, ...).
std::string_view trimUnicodeSpace(std::string_view s);

// ASCII case-insensitive equality, as used for JSON key matching.
bool equalFoldASCII(std::string_view a, std::string_view b);

// Decodes one code point at s[i]; returns its length (1 for an invalid byte, cp = U+FFFD).
size_t decodeUTF8(std::string_view s, size_t i, char32_t& cp);

}  // namespace vm::text
