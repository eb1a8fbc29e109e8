/*
 * Decodes UTF-8 strictly and builds conversion, repair and trimming on that one decoder.
 * decodeUTF8 reports a malformed byte as U+FFFD with length 1, while a genuine U+FFFD has length
 * 3, and conversion and repair rely on that pair to tell them apart. Trimming returns a view into
 * its input, so the input's bytes must outlive it.
 */
#include "launcher/base/text.h"

namespace vm::text {

// The caller must pass i below s.size(), since the first byte is read unchecked. E2 82 AC starts
// with cp 2, becomes 0x82 and then 0x20AC, and returns 3.
size_t decodeUTF8(std::string_view s, size_t i, char32_t& cp) {
  const auto b = [&](size_t k) { return static_cast<unsigned char>(s[k]); };
  const unsigned char c = b(i);
  cp = 0xFFFD;
  if (c < 0x80) {
    cp = c;
    return 1;
  }
  size_t len;
  char32_t min;
  // C0 and C1 are left out because they could only begin overlong forms of ASCII.
  if (c >= 0xC2 && c <= 0xDF) {
    len = 2, min = 0x80, cp = c & 0x1F;
  } else if (c >= 0xE0 && c <= 0xEF) {
    len = 3, min = 0x800, cp = c & 0x0F;
  } else if (c >= 0xF0 && c <= 0xF4) {
    len = 4, min = 0x10000, cp = c & 0x07;
  } else {
    cp = 0xFFFD;
    return 1;
  }
  if (i + len > s.size()) {
    cp = 0xFFFD;
    return 1;
  }
  for (size_t k = 1; k < len; ++k) {
    if ((b(i + k) & 0xC0) != 0x80) {
      cp = 0xFFFD;
      return 1;
    }
    cp = (cp << 6) | (b(i + k) & 0x3F);
  }
  // Overlong forms, encoded surrogates and code points past U+10FFFF are malformed.
  if (cp < min || cp > 0x10FFFF || (cp >= 0xD800 && cp <= 0xDFFF)) {
    cp = 0xFFFD;
    return 1;
  }
  return len;
}

namespace {

// A well-formed sequence that encodes a surrogate or a code point past U+10FFFF: its length,
// so that the whole code point (not each byte) becomes one U+FFFD; 0 for anything else.
size_t outOfRangeSequence(std::string_view s, size_t i) {
  const auto b = [&](size_t k) { return static_cast<unsigned char>(s[k]); };
  const auto cont = [&](size_t k) { return k < s.size() && (b(k) & 0xC0) == 0x80; };
  const unsigned char c = b(i);
  // ED A0 80 would be U+D800, so it counts as one sequence of 3.
  if (c == 0xED && cont(i + 1) && cont(i + 2) && b(i + 1) >= 0xA0) return 3;
  // F4 passes U+10FFFF only from a second byte of 90 on; F5 to F7 do so with any.
  if (c >= 0xF4 && c <= 0xF7 && cont(i + 1) && cont(i + 2) && cont(i + 3) &&
      (c > 0xF4 || b(i + 1) >= 0x90))
    return 4;
  return 0;
}

}  // namespace

std::vector<char16_t> toUTF16Ptr(std::string_view utf8) {
  std::vector<char16_t> out;
  // No sequence yields more UTF-16 units than it has bytes, so this holds the text and its zero.
  out.reserve(utf8.size() + 1);
  for (size_t i = 0; i < utf8.size();) {
    char32_t cp;
    const size_t n = decodeUTF8(utf8, i, cp);
    if (n == 1 && cp == 0xFFFD) {
      const size_t whole = outOfRangeSequence(utf8, i);
      i += whole ? whole : 1;
    } else {
      i += n;
    }
    if (cp > 0xFFFF) {
      // U+1F600 leaves 0xF600, which splits into D83D and DE00.
      cp -= 0x10000;
      out.push_back(static_cast<char16_t>(0xD800 + (cp >> 10)));
      out.push_back(static_cast<char16_t>(0xDC00 + (cp & 0x3FF)));
    } else {
      out.push_back(static_cast<char16_t>(cp));
    }
  }
  out.push_back(0);
  return out;
}

std::string sanitizeUTF8(std::string_view bytes) {
  std::string out;
  out.reserve(bytes.size());
  for (size_t i = 0; i < bytes.size();) {
    char32_t cp;
    const size_t n = decodeUTF8(bytes, i, cp);
    // Here ED A0 80 gives three U+FFFD, one per byte, unlike in toUTF16Ptr.
    if (cp == 0xFFFD && n == 1) {
      out += "\xEF\xBF\xBD";
    } else {
      out.append(bytes.substr(i, n));
    }
    i += n;
  }
  return out;
}

namespace {

bool isUnicodeSpace(char32_t c) {
  switch (c) {
    case 0x09:
    case 0x0A:
    case 0x0B:
    case 0x0C:
    case 0x0D:
    case 0x20:
    case 0x85:
    case 0xA0:
    case 0x1680:
    case 0x2028:
    case 0x2029:
    case 0x202F:
    case 0x205F:
    case 0x3000:
      return true;
    default:
      return c >= 0x2000 && c <= 0x200A;
  }
}

}  // namespace

std::string_view trimUnicodeSpace(std::string_view s) {
  size_t begin = 0;
  while (begin < s.size()) {
    char32_t cp;
    const size_t n = decodeUTF8(s, begin, cp);
    if (!isUnicodeSpace(cp) || (cp == 0xFFFD && n == 1)) break;
    begin += n;
  }
  size_t end = s.size();
  while (end > begin) {
    // Step back to the start of the last code point.
    size_t start = end - 1;
    while (start > begin && (static_cast<unsigned char>(s[start]) & 0xC0) == 0x80 &&
           end - start < 4)
      --start;
    char32_t cp;
    const size_t n = decodeUTF8(s, start, cp);
    // For "a" plus U+3000 (61 E3 80 80) the step back stops at E3, which decodes to 3 bytes ending
    // exactly at end. A stray trailing byte fails here and stays.
    if (start + n != end || !isUnicodeSpace(cp)) break;
    end = start;
  }
  return s.substr(begin, end - begin);
}

bool equalFoldASCII(std::string_view a, std::string_view b) {
  if (a.size() != b.size()) return false;
  for (size_t i = 0; i < a.size(); ++i) {
    unsigned char x = static_cast<unsigned char>(a[i]), y = static_cast<unsigned char>(b[i]);
    // Bytes outside A to Z compare exactly, so accented letters in different case differ.
    if (x >= 'A' && x <= 'Z') x = static_cast<unsigned char>(x + 32);
    if (y >= 'A' && y <= 'Z') y = static_cast<unsigned char>(y + 32);
    if (x != y) return false;
  }
  return true;
}

}  // namespace vm::text
