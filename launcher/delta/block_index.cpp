#include "launcher/delta/block_index.h"

#include <algorithm>
#include <cstring>

#include "launcher/base/crc32.h"
#include "launcher/delta/block_hashes.h"

namespace vm::delta {

namespace {

constexpr std::string_view kMagic = "VMBLOCKS";
constexpr uint32_t kFormat = 1;

void put32(std::string& out, uint32_t v) {
  for (int i = 0; i < 4; ++i) out.push_back(static_cast<char>(v >> (8 * i)));
}
void put64(std::string& out, uint64_t v) {
  for (int i = 0; i < 8; ++i) out.push_back(static_cast<char>(v >> (8 * i)));
}
uint32_t get32(std::string_view in, size_t at) {
  uint32_t v = 0;
  for (int i = 3; i >= 0; --i) v = (v << 8) | static_cast<unsigned char>(in[at + i]);
  return v;
}
uint64_t get64(std::string_view in, size_t at) {
  uint64_t v = 0;
  for (int i = 7; i >= 0; --i) v = (v << 8) | static_cast<unsigned char>(in[at + i]);
  return v;
}

bool validBlockSize(uint32_t size) {
  return size >= kMinBlockSize && size <= kMaxBlockSize && (size & (size - 1)) == 0;
}

}  // namespace

uint32_t BlockIndex::blockLength(uint64_t block) const {
  const uint64_t start = blockOffset(block);
  return static_cast<uint32_t>(std::min<uint64_t>(blockSize, fileSize - start));
}

uint64_t blocksFor(uint64_t fileSize, uint32_t blockSize) {
  return fileSize / blockSize + (fileSize % blockSize != 0);
}

uint64_t encodedSize(uint64_t fileSize, uint32_t blockSize) {
  return kHeaderBytes + blocksFor(fileSize, blockSize) * kEntryBytes + kTrailerBytes;
}

uint64_t largestEncodedSize(uint64_t fileSize) {
  return encodedSize(fileSize, kMinBlockSize);
}

std::string encodeBlockIndex(const BlockIndex& index) {
  std::string out;
  out.reserve(kHeaderBytes + index.blocks.size() * kEntryBytes + kTrailerBytes);
  out.append(kMagic);
  put32(out, kFormat);
  put32(out, index.blockSize);
  put64(out, index.fileSize);
  put32(out, index.fileCrc);
  for (const BlockSums& b : index.blocks) {
    put32(out, b.weak);
    put64(out, b.strong);
  }
  put32(out, crc32Update(0, out.data(), out.size()));
  return out;
}

Result<BlockIndex> readBlockIndex(std::string_view bytes) {
  if (bytes.size() < kHeaderBytes + kTrailerBytes) return makeError("block index: too short");
  if (bytes.substr(0, kMagic.size()) != kMagic) return makeError("block index: not an index");
  if (get32(bytes, 8) != kFormat) return makeError("block index: unknown format");
  BlockIndex index;
  index.blockSize = get32(bytes, 12);
  index.fileSize = get64(bytes, 16);
  index.fileCrc = get32(bytes, 24);
  if (!validBlockSize(index.blockSize)) return makeError("block index: bad block size");
  // Compared in blocks, so a huge file size cannot overflow the expected length.
  const uint64_t blocks = blocksFor(index.fileSize, index.blockSize);
  const uint64_t room = (bytes.size() - kHeaderBytes - kTrailerBytes);
  if (room % kEntryBytes != 0 || room / kEntryBytes != blocks)
    return makeError("block index: length does not match the file size");
  const size_t body = bytes.size() - kTrailerBytes;
  if (crc32Update(0, bytes.data(), body) != get32(bytes, body))
    return makeError("block index: checksum mismatch");
  index.blocks.resize(blocks);
  size_t at = kHeaderBytes;
  for (BlockSums& b : index.blocks) {
    b.weak = get32(bytes, at);
    b.strong = get64(bytes, at + 4);
    at += kEntryBytes;
  }
  return index;
}

BlockIndexBuilder::BlockIndexBuilder(uint32_t blockSize) {
  index_.blockSize = blockSize;
  pending_.reserve(blockSize);
}

void BlockIndexBuilder::add(const void* data, size_t size) {
  const auto* p = static_cast<const unsigned char*>(data);
  index_.fileSize += size;
  const size_t block = index_.blockSize;
  while (size > 0) {
    if (pending_.empty() && size >= block) {
      index_.blocks.push_back({weakSum(p, block), strongSum(p, block)});
      p += block;
      size -= block;
      continue;
    }
    const size_t take = std::min(size, block - pending_.size());
    pending_.insert(pending_.end(), p, p + take);
    p += take;
    size -= take;
    if (pending_.size() == block) {
      index_.blocks.push_back({weakSum(pending_.data(), block), strongSum(pending_.data(), block)});
      pending_.clear();
    }
  }
}

BlockIndex BlockIndexBuilder::finish(uint32_t fileCrc) {
  if (!pending_.empty()) {
    index_.blocks.push_back(
        {weakSum(pending_.data(), pending_.size()), strongSum(pending_.data(), pending_.size())});
    pending_.clear();
  }
  index_.fileCrc = fileCrc;
  return std::move(index_);
}

std::string indexPath(std::string_view pathOffset, std::string_view name) {
  std::string out(pathOffset);
  out += kIndexFolderSuffix;
  out += '/';
  out += name;
  return out;
}

}  // namespace vm::delta
