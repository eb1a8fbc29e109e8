#pragma once
// The block index of one published file: its size and CRC-32, the block size, and for every
// block the weak rolling sum and the strong sum of its bytes. A launcher that holds an older
// copy of the file finds in it the blocks it already has and fetches only the others.
//
// Layout, little-endian:
//   "VMBLOCKS"               8 bytes
//   format                   u32, 1
//   block size               u32, a power of two from kMinBlockSize to kMaxBlockSize
//   file size                u64
//   file CRC-32              u32
//   per block, in order      u32 weak sum, u64 strong sum (the last block may be short)
//   CRC-32 of all the above  u32
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "launcher/base/result.h"

namespace vm::delta {

// 4 KiB: a scattered change of a few KiB costs one or two blocks, and the index stays at 12
// bytes per block, 3 MiB per GiB (0.29 %). Halving it halves what a change costs beyond its
// own bytes but doubles the index and the table the scan searches.
inline constexpr uint32_t kBlockSize = 4096;
inline constexpr uint32_t kMinBlockSize = 1024;
inline constexpr uint32_t kMaxBlockSize = 1 << 20;
// Files of at most this many bytes get no index: fetching them whole costs little.
inline constexpr uint64_t kIndexThreshold = 1 << 20;

inline constexpr size_t kHeaderBytes = 28;
inline constexpr size_t kEntryBytes = 12;
inline constexpr size_t kTrailerBytes = 4;

// Beside the version's folder <pathOffset> lies <pathOffset> + kIndexFolderSuffix, which holds
// the index of <pathOffset>/<name> at the same <name>. Game files live inside the version's
// folder, so none can take an index's place; the publish tool refuses a path offset with a part
// ending in this suffix, so no other version's folder can either.
inline constexpr std::string_view kIndexFolderSuffix = ".blockindex";

struct BlockSums {
  uint32_t weak = 0;
  uint64_t strong = 0;
  bool operator==(const BlockSums&) const = default;
};

struct BlockIndex {
  uint32_t blockSize = kBlockSize;
  uint64_t fileSize = 0;
  uint32_t fileCrc = 0;
  std::vector<BlockSums> blocks;

  uint64_t blockCount() const { return blocks.size(); }
  uint64_t blockOffset(uint64_t block) const { return block * blockSize; }
  // The bytes of block `block`: blockSize, or less for the last.
  uint32_t blockLength(uint64_t block) const;
};

// The number of blocks a file of `fileSize` bytes has at `blockSize`.
uint64_t blocksFor(uint64_t fileSize, uint32_t blockSize);
// The encoded size of an index of a file of `fileSize` bytes.
uint64_t encodedSize(uint64_t fileSize, uint32_t blockSize);
// The largest index a file of `fileSize` bytes can have at any block size, for a fetch's cap.
uint64_t largestEncodedSize(uint64_t fileSize);

std::string encodeBlockIndex(const BlockIndex& index);
// Strict: anything but an index this format describes, exactly as long as its header says and
// with its own CRC-32 right, is an error.
Result<BlockIndex> readBlockIndex(std::string_view bytes);

// Sums block after block as the file's bytes arrive, in pieces of any size.
class BlockIndexBuilder {
 public:
  explicit BlockIndexBuilder(uint32_t blockSize = kBlockSize);
  void add(const void* data, size_t size);
  // The index of everything added; `fileCrc` is the file's CRC-32.
  BlockIndex finish(uint32_t fileCrc);

 private:
  BlockIndex index_;
  std::vector<unsigned char> pending_;  // the bytes of the block not yet complete
};

// Where the index of `name` in the version at `pathOffset` is, relative to the server's root.
std::string indexPath(std::string_view pathOffset, std::string_view name);

}  // namespace vm::delta
