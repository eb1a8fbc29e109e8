#include <gtest/gtest.h>

#include "launcher/base/text.h"
#include "launcher/net/url_escape.h"

namespace vm {
namespace {

TEST(ToUTF16Ptr, ConvertsEveryKindOfInput) {
  struct Case {
    std::string in;
    std::u16string want;  // without the terminating 0
  };
  // The number of U+FFFD depends on the fault: the three bytes of an encoded surrogate give one,
  // the two bytes of a cut-short form give two.
  const Case cases[] = {
      {"", u""},
      {"Vellmarch_Launcher_H7W4T8CJ3K", u"Vellmarch_Launcher_H7W4T8CJ3K"},
      {"\xE5\x90\xAF", u"\u542F"},                           // below U+D800
      {"\xEE\x80\x80\xEF\xBF\xBF", u"\uE000\uFFFF"},         // U+E000 and U+FFFF: one unit each
      {"\xF0\x9F\x98\x80", u"\xD83D\xDE00"},                 // above U+FFFF: a surrogate pair
      {"\xED\xA0\x80", u"\uFFFD"},                           // an encoded surrogate
      {"\xF4\x90\x80\x80", u"\uFFFD"},                       // above U+10FFFF
      {"a\xFFz", u"a\uFFFDz"},                               // a stray byte
      {"\xC0\xAF", u"\uFFFD\uFFFD"},                         // an overlong form
      {"\xE5\x90", u"\uFFFD\uFFFD"},                         // cut short
      {std::string("a\0b", 3), std::u16string(u"a\0b", 3)},  // NUL passes through
  };
  for (const auto& c : cases) {
    auto out = text::toUTF16Ptr(c.in);
    ASSERT_FALSE(out.empty());
    // The terminator is an element of the result, so the comparison below stops one short of
    // end().
    EXPECT_EQ(out.back(), 0);
    EXPECT_EQ(std::u16string(out.begin(), out.end() - 1), c.want) << c.in;
  }
}

TEST(TrimUnicodeSpace, RemovesUnicodeWhiteSpaceAtBothEnds) {
  EXPECT_EQ(text::trimUnicodeSpace("1.1.74\n"), "1.1.74");
  // U+3000 in front and U+00A0 behind are trimmed along with the ASCII space next to them.
  EXPECT_EQ(text::trimUnicodeSpace("\xE3\x80\x80 \t1.1\xC2\xA0\r\n"), "1.1");
  EXPECT_EQ(text::trimUnicodeSpace(" \n\t "), "");
  EXPECT_EQ(text::trimUnicodeSpace("a b"), "a b");
  EXPECT_EQ(text::trimUnicodeSpace("x\xFF"), "x\xFF");
}

TEST(QueryEscape, KeepsUnreservedAndEscapesTheRest) {
  EXPECT_EQ(http::queryEscape("open launcher"), "open+launcher");
  EXPECT_EQ(http::queryEscape("2023-08-04 09:05:07.042"), "2023-08-04+09%3A05%3A07.042");
  EXPECT_EQ(http::queryEscape("a,b"), "a%2Cb");
  EXPECT_EQ(http::queryEscape("~_.-AZaz09"), "~_.-AZaz09");
  EXPECT_EQ(http::queryEscape("\xE5\x90\xAF/&="), "%E5%90%AF%2F%26%3D");
}

}  // namespace
}  // namespace vm
