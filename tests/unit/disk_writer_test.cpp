// The disk writer against real files: what reaches the file and its CRC-32 for sizes around
// its buffers and write-back pieces, a failed write, and a file abandoned mid-way.
#include "launcher/app/disk_writer.h"

#include <gtest/gtest.h>

#include "launcher/base/crc32.h"
#include "test_support.h"

namespace vm {
namespace {

using namespace test;
constexpr size_t kBuf = DiskWriter::kBufferSize;

// Puts `content` in pieces of `piece` bytes (curl hands on 16 KiB at most, not aligned to the
// buffers), then finishes.
Result<uint32_t> writeThrough(DiskWriter& disk, file::File& file, const std::string& content,
                              size_t piece) {
  disk.begin(file);
  for (size_t at = 0; at < content.size(); at += piece)
    if (auto r = disk.put(content.data() + at, std::min(piece, content.size() - at)); !r)
      return r.error();
  return disk.finish();
}

TEST(DiskWriter, WritesEverySizeWholeWithItsCrc) {
  struct Case {
    size_t size;
    size_t piece;
  } cases[] = {
      {0, 1},
      {1, 1},
      {kBuf - 1, 16384},
      {kBuf, 16384},
      {kBuf + 1, 16384},
      {kBuf * DiskWriter::kBuffers + 3, 16383},            // more than the buffers in flight
      {DiskWriter::kWriteBackPiece + kBuf + 5, kBuf + 7},  // past a write-back piece
  };
  // With a thread, and with none to be had, where put() writes itself.
  for (const auto threads : {TaskGroup::Threads::Start, TaskGroup::Threads::Refuse}) {
    TempDir dir;
    // One writer for every file, as an update uses it: nothing of one file reaches the next.
    DiskWriter disk(threads);
    unsigned seed = 1;
    for (const auto& c : cases) {
      const std::string content = makeContent(c.size, seed++);
      const fs::path path = dir / ("f" + std::to_string(c.size));
      auto file = file::openWrite(path.string(), file::Create::Truncate);
      ASSERT_TRUE(file);
      const auto crc = writeThrough(disk, *file, content, c.piece);
      ASSERT_TRUE(crc) << c.size << ": " << crc.error().message;
      EXPECT_EQ(*crc, crc32Update(0, content.data(), content.size())) << c.size;
      ASSERT_TRUE(file->close());
      EXPECT_EQ(readFile(path), content) << c.size;
    }
  }
}

TEST(DiskWriter, AFailedWriteIsAnsweredAndTheNextFileIsWhole) {
  for (const auto threads : {TaskGroup::Threads::Start, TaskGroup::Threads::Refuse}) {
    TempDir dir;
    writeFile(dir / "read-only", "");
    DiskWriter disk(threads);
    for (const size_t size : {size_t{100}, kBuf * (DiskWriter::kBuffers + 2)}) {
      // A handle open for reading refuses every write, on every system.
      auto refusing = file::openRead((dir / "read-only").string());
      ASSERT_TRUE(refusing);
      const auto failed = writeThrough(disk, *refusing, makeContent(size, 3), 16384);
      ASSERT_FALSE(failed) << size;
      EXPECT_NE(failed.error().message.find("write"), std::string::npos) << failed.error().message;

      const std::string content = makeContent(kBuf + 9, 4);
      auto good = file::openWrite((dir / "good").string(), file::Create::Truncate);
      ASSERT_TRUE(good);
      EXPECT_TRUE(writeThrough(disk, *good, content, 16384)) << size;
      ASSERT_TRUE(good->close());
      EXPECT_EQ(readFile(dir / "good"), content) << size;
    }
  }
}

TEST(DiskWriter, NothingReachesAnAbandonedFileAfterwards) {
  TempDir dir;
  DiskWriter disk;
  const std::string content = makeContent(kBuf * (DiskWriter::kBuffers - 1) + 5, 7);
  auto first = file::openWrite((dir / "first").string(), file::Create::Truncate);
  ASSERT_TRUE(first);
  disk.begin(*first);
  ASSERT_TRUE(disk.put(content.data(), content.size()));
  disk.abandon();
  // Emptied once abandoned: a write the thread still made into it would show after the next
  // file, whose bytes follow any of the first one's through the same thread.
  ASSERT_TRUE(first->truncate(0));
  auto second = file::openWrite((dir / "second").string(), file::Create::Truncate);
  ASSERT_TRUE(second);
  const std::string next = makeContent(kBuf * 2 + 1, 8);
  ASSERT_TRUE(writeThrough(disk, *second, next, 16384));
  ASSERT_TRUE(first->close());
  ASSERT_TRUE(second->close());
  EXPECT_EQ(fs::file_size(dir / "first"), 0u);
  EXPECT_EQ(readFile(dir / "second"), next);
}

}  // namespace
}  // namespace vm
