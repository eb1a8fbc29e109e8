// The scan of an old copy for the blocks of a new version, and the plan of the rebuild, on real
// files: whatever was inserted, deleted or shifted, the plan applied to the old file and the
// fetched bytes gives the new file exactly, and fetches only the blocks the old one lacks.
#include "launcher/delta/block_scan.h"

#include <gtest/gtest.h>

#include "launcher/base/crc32.h"
#include "launcher/delta/rebuild_plan.h"
#include "tests/support/test_support.h"

namespace vm::delta {
namespace {

constexpr uint32_t B = kBlockSize;

struct Rebuilt {
  std::string bytes;
  RebuildPlan plan;
};

// Scans `old` (written to a file) for `next`'s blocks and applies the plan, taking the fetched
// runs from `next` itself as a server would serve them.
Rebuilt rebuild(const std::string& old, const std::string& next) {
  test::TempDir dir;
  test::writeFile(dir / "old", old);
  BlockIndexBuilder builder;
  builder.add(next.data(), next.size());
  const BlockIndex index = builder.finish(crc32Update(0, next.data(), next.size()));
  auto file = file::openRead((dir / "old").string());
  EXPECT_TRUE(file.ok());
  auto sources = findBlocks(index, *file, old.size());
  EXPECT_TRUE(sources.ok()) << sources.error().message;
  Rebuilt out;
  out.plan = planRebuild(index, *sources);
  uint64_t at = 0;
  for (const Run& run : out.plan.runs) {
    EXPECT_EQ(run.offset, at);
    at += run.length;
    out.bytes += run.fetched() ? next.substr(run.offset, run.length)
                               : old.substr(static_cast<size_t>(run.source), run.length);
  }
  EXPECT_EQ(at, next.size());
  return out;
}

TEST(BlockScan, FindsMovedBlocksWhateverChanged) {
  const std::string base = test::makeContent(64 * B + 1000, 11);  // a short last block
  const std::string insert = test::makeContent(777, 12);
  auto spliced = [&](size_t at, size_t erase, const std::string& put) {
    std::string s = base;
    s.replace(at, erase, put);
    return s;
  };
  std::string scattered = base;
  for (size_t at = 5000; at + 100 < scattered.size(); at += 9 * B) scattered[at] ^= 0x55;
  const struct {
    const char* what;
    std::string next;
    uint64_t mostFetched;  // bytes
  } cases[] = {
      {"unchanged", base, 0},
      // The inserted bytes and the block they land in; everything after is found shifted.
      {"insertion", spliced(10 * B + 5, 0, insert), 2 * B},
      {"insertion at the front", insert + base, 1 * B},
      {"deletion", spliced(20 * B + 300, 3 * B + 17, ""), B},
      {"replacement", spliced(30 * B, 2 * B, test::makeContent(2 * B, 13)), 2 * B},
      {"appended", base + insert, B + 1000},
      {"cut short", base.substr(0, 40 * B + 123), B},
      {"scattered bytes", scattered, 8 * B},
      {"swapped halves", base.substr(32 * B) + base.substr(0, 32 * B), 2 * B},
  };
  for (const auto& c : cases) {
    const Rebuilt r = rebuild(base, c.next);
    EXPECT_TRUE(r.bytes == c.next) << c.what;
    EXPECT_LE(r.plan.fetchedBytes, c.mostFetched) << c.what;
    EXPECT_EQ(r.plan.fetchedBytes + r.plan.reusedBytes, c.next.size()) << c.what;
  }
}

TEST(BlockScan, EqualBlocksAndTheShortLastBlockAreFoundAnywhere) {
  // A file of one block repeated, against an old file that holds that block once at an odd
  // offset: every block comes from there.
  const std::string block = test::makeContent(B, 21);
  std::string same;
  for (int i = 0; i < 200; ++i) same += block;
  const std::string old = test::makeContent(333, 22) + block + test::makeContent(B / 2, 23);
  Rebuilt r = rebuild(old, same);
  EXPECT_TRUE(r.bytes == same);
  EXPECT_EQ(r.plan.fetchedBytes, 0u);

  // The short last block sits in the middle of the old file, away from any whole block.
  const std::string tail = test::makeContent(1234, 24);
  const std::string oldWithTail = test::makeContent(3 * B, 25) + tail + test::makeContent(99, 26);
  const std::string next = test::makeContent(2 * B, 27) + tail;
  r = rebuild(oldWithTail, next);
  EXPECT_TRUE(r.bytes == next);
  EXPECT_EQ(r.plan.fetchedBytes, 2u * B);
  // An old file shorter than one block still supplies the short block.
  r = rebuild(tail, next);
  EXPECT_EQ(r.plan.fetchedBytes, 2u * B);
  EXPECT_TRUE(rebuild("", next).bytes == next);
}

TEST(BlockScan, RollsAcrossThePiecesItReadsTheOldFileIn) {
  // 2.5 MiB of the old file are gone from the new one: the scan rolls byte by byte through
  // more than one of the pieces it reads, then finds the rest shifted.
  const std::string base = test::makeContent(4 << 20, 31);
  const std::string next = base.substr(0, 1 << 20) + base.substr((7 << 20) / 2);
  const Rebuilt r = rebuild(base, next);
  EXPECT_TRUE(r.bytes == next);
  EXPECT_EQ(r.plan.fetchedBytes, 0u);
}

TEST(RebuildPlan, RunsCoalesceAndRequestsSplit) {
  BlockIndex index;
  index.fileSize = 6 * B + 10;
  index.blocks.resize(7);
  // Blocks 0-1 from old 0.., 2-3 to fetch, 4 from old 0 again, 5 from old B, 6 to fetch.
  const std::vector<int64_t> sources = {0, B, -1, -1, 0, B, -1};
  const RebuildPlan plan = planRebuild(index, sources);
  const std::vector<delta::Run> expected = {
      {0, 2 * B, 0}, {2 * B, 2 * B, -1}, {4 * B, 2 * B, 0}, {6 * B, 10, -1}};
  EXPECT_EQ(plan.runs, expected);
  EXPECT_EQ(plan.fetchedBytes, 2 * B + 10);
  EXPECT_EQ(rangeHeader(plan, {1, 3}), "bytes=8192-16383,24576-24585");

  EXPECT_EQ(groupRequests(plan, 8, 1 << 20), (std::vector<std::vector<size_t>>{{1, 3}}));
  EXPECT_EQ(groupRequests(plan, 1, 1 << 20), (std::vector<std::vector<size_t>>{{1}, {3}}));
  // Too much to copy between two parts of one answer: a request each.
  EXPECT_EQ(groupRequests(plan, 8, B), (std::vector<std::vector<size_t>>{{1}, {3}}));
}

}  // namespace
}  // namespace vm::delta
