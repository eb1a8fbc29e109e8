#include <gtest/gtest.h>

#include "launcher/net/byte_range.h"

namespace vm::shell {
namespace {

TEST(RangeHeader, AnswersEveryFormWithTheFileOrARangeOrRefusal) {
  struct Case {
    std::string header;
    size_t size;
    int status;
    size_t begin = 0, length = 0;
  };
  const Case cases[] = {
      {"bytes=0-99", 1000, 206, 0, 100},
      {"bytes=500-", 1000, 206, 500, 500},     // to the end
      {"bytes=-500", 1000, 206, 500, 500},     // the last 500 bytes
      {"bytes=-5000", 1000, 206, 0, 1000},     // a suffix longer than the file: all of it
      {"bytes=990-2000", 1000, 206, 990, 10},  // an end past the file is the file's end
      {"bytes=999-999", 1000, 206, 999, 1},
      {"bytes=00010-00019", 1000, 206, 10, 10},   // leading zeros
      {"bytes=9223372036854775807-", 1000, 416},  // the largest number: past the file
      {"bytes=1000-", 1000, 416},
      {"bytes=0-0", 0, 416},  // nothing of an empty file
      {"bytes=-0", 1000, 416},
      {"bytes=-", 1000, 416},
      {"bytes=5-1", 1000, 416},           // ends before it starts
      {"bytes=0-1,5-6", 1000, 200},       // several ranges: the whole file
      {"bytes=0-1, \t-6,7-", 1000, 200},  // blanks after a comma
      {"bytes=0-1,5-2", 1000, 416},       // one bad range spoils them all
      {"bytes=0-1 ,5-6", 1000, 416},      // a blank before a comma
      {"bytes= 0-1", 1000, 416},
      {"bytes=0-1 ", 1000, 416},
      {"bytes=0-1,", 1000, 416},
      {"bytes=9223372036854775808-", 1000, 416},  // does not fit in 63 bits
      {"bytes=0-99999999999999999999", 1000, 416},
      {"bytes=", 1000, 416},
      {"", 1000, 416},
      {"Bytes=0-1", 1000, 416},
      {"items=0-1", 1000, 416},
      {"bytes=0-1;", 1000, 416},
      {"bytes=a-b", 1000, 416},
      {"bytes=0--1", 1000, 416},
      {"bytes=1", 1000, 416},
  };
  for (const Case& c : cases) {
    const ByteRange r = resolveRangeHeader(c.header, c.size);
    EXPECT_EQ(r.status, c.status) << c.header;
    EXPECT_EQ(r.begin, c.begin) << c.header;
    EXPECT_EQ(r.length, c.length) << c.header;
  }
}

TEST(RangeHeader, ReadsEveryRangeAsWritten) {
  const auto ranges = parseRangeHeader("bytes=0-1, -5,\t7-,-");
  ASSERT_TRUE(ranges);
  EXPECT_EQ(*ranges, (std::vector<RangeSpec>{{0, 1}, {-1, 5}, {7, -1}, {-1, -1}}));
}

}  // namespace
}  // namespace vm::shell
