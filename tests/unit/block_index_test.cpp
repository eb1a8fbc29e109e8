// The block index format, its sums and the strict reader.
#include "launcher/delta/block_index.h"

#include <gtest/gtest.h>

#include "launcher/base/crc32.h"
#include "launcher/delta/block_hashes.h"
#include "tests/support/test_support.h"

namespace vm::delta {
namespace {

// Nothing is copied: the pointer is good only as long as the characters behind the view.
const unsigned char* bytesOf(std::string_view s) {
  return reinterpret_cast<const unsigned char*>(s.data());
}

TEST(BlockHashes, StrongSumIsXxh64AndWeakSumRolls) {
  // Published XXH64 values, seed 0: short inputs and one past a 32-byte stripe.
  EXPECT_EQ(strongSum(nullptr, 0), 0xef46db3751d8e999ull);
  EXPECT_EQ(strongSum(bytesOf("a"), 1), 0xd24ec4f1a98c6e5bull);
  EXPECT_EQ(strongSum(bytesOf("abc"), 3), 0x44bc2cf5ad770999ull);
  // 43 bytes, so one full stripe and 11 bytes left over.
  const std::string fox = "The quick brown fox jumps over the lazy dog";
  EXPECT_EQ(strongSum(bytesOf(fox), fox.size()), 0x0b242d361fda71bcull);

  // Rolling a window along gives the sum computed afresh at every offset.
  const std::string data = test::makeContent(3000, 7);
  const uint32_t window = 1024;
  RollingSum s = RollingSum::of(bytesOf(data), window);
  // The bound keeps the incoming byte inside the data: p runs from 0 to 1975, and the last byte
  // rolled in is number 2999.
  for (size_t p = 0; p + window < data.size(); ++p) {
    ASSERT_EQ(s.value(), weakSum(bytesOf(data) + p, window)) << p;
    s.roll(bytesOf(data)[p], bytesOf(data)[p + window], window);
  }
}

// Pieces of 1000 bytes do not line up with the blocks, so the builder has to carry a partly filled
// block from one add to the next. The file's CRC is computed separately over the whole content and
// handed to finish. Empty content adds nothing and still finishes.
BlockIndex indexOf(std::string_view content, uint32_t blockSize = kBlockSize) {
  BlockIndexBuilder builder(blockSize);
  // In uneven pieces, as a file is read.
  for (size_t at = 0; at < content.size(); at += 1000)
    builder.add(content.data() + at, std::min<size_t>(1000, content.size() - at));
  return builder.finish(crc32Update(0, content.data(), content.size()));
}

TEST(BlockIndex, BuildsEncodesAndReadsBack) {
  // Three full blocks and 100 bytes make four blocks, and the last one is summed over its 100
  // bytes alone, without padding.
  const std::string content = test::makeContent(3 * kBlockSize + 100, 3);
  const BlockIndex index = indexOf(content);
  ASSERT_EQ(index.blocks.size(), 4u);
  EXPECT_EQ(index.blockLength(3), 100u);
  EXPECT_EQ(index.blocks[3].strong, strongSum(bytesOf(content) + 3 * kBlockSize, 100));
  EXPECT_EQ(index.blocks[1].weak, weakSum(bytesOf(content) + kBlockSize, kBlockSize));

  const std::string encoded = encodeBlockIndex(index);
  // The encoded size depends only on the file size and the block size, so it can be known before
  // an index is read.
  EXPECT_EQ(encoded.size(), encodedSize(content.size(), kBlockSize));
  auto read = readBlockIndex(encoded);
  ASSERT_TRUE(read.ok()) << read.error().message;
  EXPECT_EQ(read->fileSize, content.size());
  EXPECT_EQ(read->fileCrc, index.fileCrc);
  EXPECT_EQ(read->blocks, index.blocks);
  EXPECT_LE(encoded.size(), largestEncodedSize(content.size()));

  // An empty file has no blocks and still an index.
  auto empty = readBlockIndex(encodeBlockIndex(indexOf("")));
  ASSERT_TRUE(empty.ok());
  EXPECT_TRUE(empty->blocks.empty());
}

TEST(BlockIndex, MalformedIndexesAreErrors) {
  // 10000 bytes are more than two blocks, so the index has several entries and a short last block.
  // Each case below damages a copy of it.
  const std::string good = encodeBlockIndex(indexOf(test::makeContent(10000, 1)));
  auto resealed = [](std::string s) {
    // A changed header with a fresh trailer, so only the header's own rule can refuse it.
    s.resize(s.size() - kTrailerBytes);
    // The sum covers header and entries, everything but the trailer that was just cut off.
    const uint32_t crc = crc32Update(0, s.data(), s.size());
    // The trailer is stored lowest byte first.
    for (int i = 0; i < 4; ++i) s.push_back(static_cast<char>(crc >> (8 * i)));
    return s;
  };
  // Overwrites as many bytes as it puts in, so the length and the position of everything else stay
  // as they were.
  auto with = [&](size_t at, std::string_view bytes) {
    std::string s = good;
    s.replace(at, bytes.size(), bytes);
    return resealed(s);
  };
  const struct {
    const char* what;
    std::string bytes;
  } cases[] = {
      {"empty", ""},
      {"header only", good.substr(0, kHeaderBytes)},
      {"truncated", good.substr(0, good.size() - 1)},
      {"one byte more", good + "x"},
      {"magic", with(0, "VMBLOCKZ")},
      {"format", with(8, std::string("\x02\0\0\0", 4))},
      {"block size not a power of two", with(12, std::string("\x01\x10\0\0", 4))},
      {"block size too small", with(12, std::string("\0\x02\0\0", 4))},
      {"file size of more blocks", with(16, std::string("\x10\x27\x01\0\0\0\0\0", 8))},
      {"file size huge", with(16, std::string("\xff\xff\xff\xff\xff\xff\xff\xff", 8))},
      {"entry changed",
       [&] {
         std::string s = good;
         // One flipped bit in the first entry, and the old trailer is left in place on purpose:
         // here it is the checksum that has to notice.
         s[kHeaderBytes + 3] ^= 1;
         return s;
       }()},
  };
  for (const auto& c : cases) EXPECT_FALSE(readBlockIndex(c.bytes).ok()) << c.what;
  // The counterpart to the cases above: resealing an unchanged index still gives a readable one,
  // so the refusals come from the changed bytes and not from the resealing.
  EXPECT_TRUE(readBlockIndex(resealed(good)).ok());
}

TEST(BlockIndex, LivesBesideTheVersionFolder) {
  // The suffix goes on the version's folder name, and the file's path below it is kept, so the
  // indexes lie next to the version folder and not in it.
  EXPECT_EQ(indexPath("1.0.2", "Game/Content/Paks/a.pak"),
            "1.0.2.blockindex/Game/Content/Paks/a.pak");
}

}  // namespace
}  // namespace vm::delta
