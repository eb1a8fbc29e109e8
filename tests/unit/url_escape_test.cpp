#include <gtest/gtest.h>

#include "launcher/net/url_escape.h"

namespace vm {
namespace {

TEST(PercentDecode, DecodesEscapesAndKeepsWhatStartsNone) {
  using namespace std::string_literals;
  struct Case {
    std::string in;
    bool plusIsSpace;
    std::string want;
  };
  const Case cases[] = {
      {"/a%20b/c", false, "/a b/c"},
      {"%41%4a%4A", false, "AJJ"},           // hex digits in either case
      {"%E5%90%AF", false, "\xE5\x90\xAF"},  // bytes, not characters
      {"%00", false, "\0"s},                 // a NUL byte is a byte like any other
      {"a+b", false, "a+b"},                 // a path's "+" is a plus
      {"a+b", true, "a b"},                  // a query's a space
      {"%2B", true, "+"},                    // an escaped plus stays one
      {"%zz", false, "%zz"},                 // not hex: kept as written
      {"%4", false, "%4"},                   // one digit, then the end
      {"abc%", false, "abc%"},               // a trailing "%"
      {"%%41", false, "%A"},                 // the first "%" starts nothing
      {"%u00e9", false, "\xC3\xA9"},         // %uXXXX as UTF-8
      {"%u20AC", false, "\xE2\x82\xAC"},
      {"%u0041%u07FF", false, "A\xDF\xBF"},
      {"%uD800x", false, "x"},  // a lone surrogate is dropped
      {"%u12", false, "%u12"},  // too few digits for %u
      {"%u00zz", false, "%u00zz"},
      {"%u+", true, "%u "},
  };
  for (const Case& c : cases)
    EXPECT_EQ(http::percentDecode(c.in, c.plusIsSpace), c.want) << c.in << " " << c.plusIsSpace;
}

}  // namespace
}  // namespace vm
