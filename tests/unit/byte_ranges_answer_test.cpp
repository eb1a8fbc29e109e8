// Reading a server's answer to byte ranges: Content-Range, the multipart boundary, and a
// multipart/byteranges body cut into pieces anywhere.
#include "launcher/delta/byte_ranges_answer.h"

#include <gtest/gtest.h>

#include <vector>

namespace vm::delta {
namespace {

// The last byte is inclusive, so 0-9 becomes start 0 and length 10.
TEST(ByteRangesAnswer, ContentRangeAndBoundary) {
  EXPECT_EQ(parseContentRange("bytes 0-9/100"), (ContentRange{0, 10}));
  // The unit matches in any case, a leading blank is skipped and an unknown total is accepted.
  EXPECT_EQ(parseContentRange(" Bytes 5-5/*"), (ContentRange{5, 1}));
  // The range is not held against the total: 102399 - 98304 + 1 gives 4096 even with a total of 0.
  EXPECT_EQ(parseContentRange("bytes 98304-102399/0"), (ContentRange{98304, 4096}));
  for (const char* bad : {"bytes 9-0/100", "bytes -5/100", "bytes 0-9", "items 0-9/100",
                          "bytes 0-9/100x", "bytes */100", ""})
    EXPECT_FALSE(parseContentRange(bad)) << bad;
  EXPECT_EQ(byterangesBoundary("multipart/byteranges; boundary=00000000000000000001"),
            "00000000000000000001");
  // Other parameters are passed over, and the quotes are stripped while the blank inside them
  // stays.
  EXPECT_EQ(byterangesBoundary("Multipart/ByteRanges;charset=x; boundary=\"a b\""), "a b");
  EXPECT_FALSE(byterangesBoundary("application/octet-stream"));
  EXPECT_FALSE(byterangesBoundary("multipart/byteranges"));
}

struct Collect : MultipartReader::Handler {
  std::vector<ContentRange> parts;
  std::string bytes;
  Result<void> part(const ContentRange& range) override {
    parts.push_back(range);
    return {};
  }
  // Pieces are joined with no mark between them, so the result is the same however the reader
  // splits a part's data.
  Result<void> data(const char* bytes, size_t size) override {
    this->bytes.append(bytes, size);
    return {};
  }
};

// The body as nginx writes it, and as the tests' server does.
const std::string kBody =
    "\r\n--XYZ\r\nContent-Type: application/octet-stream\r\nContent-Range: bytes 2-4/20\r\n\r\n"
    "abc\r\n--XYZ  \r\ncontent-range: bytes 10-11/20\r\n\r\n--\r\n--XYZ--\r\nepilogue";

TEST(ByteRangesAnswer, MultipartInAnyPieces) {
  // From single bytes up to the whole body at once, so each delimiter and header gets cut
  // somewhere and the reader must carry its state between feeds.
  for (size_t piece = 1; piece <= kBody.size(); ++piece) {
    MultipartReader reader("XYZ");
    Collect got;
    for (size_t at = 0; at < kBody.size(); at += piece) {
      auto fed = reader.feed(kBody.data() + at, std::min(piece, kBody.size() - at), got);
      ASSERT_TRUE(fed.ok()) << piece << ": " << fed.error().message;
    }
    EXPECT_TRUE(reader.complete());
    EXPECT_EQ(got.parts, (std::vector<ContentRange>{{2, 3}, {10, 2}})) << piece;
    // The second part's content is itself "--": its stated length of 2 makes it data, not the
    // start of a delimiter. The epilogue is not delivered.
    EXPECT_EQ(got.bytes, "abc--") << piece;
  }
}

// In "part longer than said", 0-0 promises one byte, so "b" stands where the line break before the
// delimiter belongs. The endless header has no line end and must be refused, not awaited.
TEST(ByteRangesAnswer, MalformedMultipartIsAnError) {
  const struct {
    const char* what;
    std::string body;
  } cases[] = {
      {"other boundary", "--XYQ\r\nContent-Range: bytes 0-0/1\r\n\r\na\r\n--XYZ--"},
      {"no Content-Range", "--XYZ\r\nContent-Type: x\r\n\r\na\r\n--XYZ--"},
      {"no headers", "--XYZ\r\n\r\na\r\n--XYZ--"},
      {"bad Content-Range", "--XYZ\r\nContent-Range: bytes 1-0/2\r\n\r\na"},
      {"part longer than said", "--XYZ\r\nContent-Range: bytes 0-0/1\r\n\r\nab\r\n--XYZ--"},
      {"no part", "--XYZ--\r\n"},
      {"endless header", "--XYZ\r\nX: " + std::string(20000, 'x')},
  };
  for (const auto& c : cases) {
    MultipartReader reader("XYZ");
    Collect got;
    EXPECT_FALSE(reader.feed(c.body.data(), c.body.size(), got).ok()) << c.what;
  }
  // A body that stops early is not complete.
  MultipartReader reader("XYZ");
  Collect got;
  // Byte 60 falls inside the first part's Content-Range name, which is no error in itself since
  // more could follow; only complete() tells that the body was cut short.
  ASSERT_TRUE(reader.feed(kBody.data(), 60, got).ok());
  EXPECT_FALSE(reader.complete());
}

}  // namespace
}  // namespace vm::delta
