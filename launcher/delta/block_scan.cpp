#include "launcher/delta/block_scan.h"

#include <algorithm>
#include <cstring>

#include "launcher/delta/block_hashes.h"
#include "launcher/delta/block_table.h"

namespace vm::delta {

namespace {

// The old file's bytes around the scan's position, read in large pieces.
class OldBytes {
 public:
  OldBytes(const file::File& file, uint64_t size, size_t capacity)
      : file_(file), size_(size), buf_(capacity) {}

  // How many bytes from `at` on the buffer holds now (`at` inside it).
  uint64_t heldFrom(uint64_t at) const { return base_ + filled_ - at; }
  // The bytes from `at` on, at least `need` of them or all up to the end of the file.
  Result<const unsigned char*> at(uint64_t at, size_t need) {
    const uint64_t want = std::min<uint64_t>(at + need, size_);
    if (at >= base_ && want <= base_ + filled_) return buf_.data() + (at - base_);
    // Keep what is still ahead of `at`, then fill the rest of the buffer.
    if (at >= base_ && at < base_ + filled_) {
      const size_t keep = static_cast<size_t>(base_ + filled_ - at);
      std::memmove(buf_.data(), buf_.data() + (at - base_), keep);
      filled_ = keep;
    } else {
      filled_ = 0;
    }
    base_ = at;
    while (base_ + filled_ < want) {
      const size_t room = std::min<uint64_t>(buf_.size() - filled_, size_ - base_ - filled_);
      auto n = file_.readAt(buf_.data() + filled_, room, base_ + filled_);
      if (!n) return n.error();
      if (*n == 0) return makeError("the old file is shorter than it was");
      filled_ += *n;
    }
    return buf_.data();
  }

 private:
  const file::File& file_;
  uint64_t size_;
  std::vector<unsigned char> buf_;
  uint64_t base_ = 0;
  size_t filled_ = 0;
};

// Pieces small enough to stay in the core's caches while they are summed; a large buffer only
// costs its pages, which a tree of small files pays again for every file.
constexpr size_t kReadPiece = 1 << 20;
constexpr int kStopEvery = 4096;  // positions between two questions to `stop`

}  // namespace

Result<std::vector<int64_t>> findBlocks(const BlockIndex& index, const file::File& old,
                                        uint64_t oldSize, const std::function<bool()>& stop) {
  std::vector<int64_t> sources(index.blocks.size(), kNotFound);
  const BlockTable table(index);
  const uint32_t B = index.blockSize;
  // The short last block, if any, is looked for with a window of its own length.
  const bool hasTail = index.blocks.size() > table.size();
  const uint32_t L = hasTail ? index.blockLength(index.blocks.size() - 1) : 0;
  const BlockSums tail = hasTail ? index.blocks.back() : BlockSums{};
  bool wantTail = hasTail;
  size_t missing = table.size();
  std::vector<bool> groupDone(table.size(), false);

  OldBytes bytes(old, oldSize, std::max<size_t>(kReadPiece, size_t{B} * 2 + 2));
  auto tailAt = [&](uint64_t p, const unsigned char* w, uint32_t weak) {
    if (weak == tail.weak && strongSum(w, L) == tail.strong) {
      sources.back() = static_cast<int64_t>(p);
      wantTail = false;
    }
  };

  // Where one block matched, the next one mostly follows: its strong sum alone is compared
  // first, which costs less than the weak sum afresh and is as sure as both (64 bits, and the
  // whole file's CRC-32 behind it).
  uint64_t next = table.size();  // the block expected at p; none when table.size()
  auto take = [&](BlockTable::Range range, uint64_t p) {
    if (!groupDone[range.begin]) {
      groupDone[range.begin] = true;
      for (uint32_t pos = range.begin; pos < range.end; ++pos)
        sources[table.blocks()[pos]] = static_cast<int64_t>(p);
      missing -= range.end - range.begin;
    }
    next = table.blocks()[range.begin] + uint64_t{1};
  };

  uint64_t p = 0;
  bool rolling = false;
  RollingSum s, t;
  int untilStop = kStopEvery;
  while (p + B <= oldSize && (missing > 0 || wantTail)) {
    if (--untilStop == 0) {
      untilStop = kStopEvery;
      if (stop && stop()) return makeError("stopped");
    }
    auto got = bytes.at(p, size_t{B} + 1);
    if (!got) return got.error();
    const unsigned char* w = *got;
    if (rolling) {
      // Through what the buffer holds, without asking for it at every byte, up to the first
      // position worth a closer look.
      const uint64_t end = std::min(p + bytes.heldFrom(p), oldSize);
      while (p + B + 1 <= end && !(missing > 0 && table.mayHold(s.value())) &&
             !(wantTail && t.value() == tail.weak)) {
        s.roll(w[0], w[B], B);
        if (wantTail) t.roll(w[0], w[L], L);
        ++w;
        ++p;
      }
      // At the buffer's end the next bytes are read first.
      if (p + B + 1 > end && end < oldSize) continue;
    }
    if (!rolling) {
      if (next < table.size() && strongSum(w, B) == index.blocks[next].strong) {
        take(table.groupOf(static_cast<uint32_t>(next)), p);
        p += B;
        continue;
      }
      next = table.size();
      s = RollingSum::of(w, B);
      if (wantTail) t = RollingSum::of(w, L);
      rolling = true;
    }
    if (wantTail) tailAt(p, w, t.value());
    const uint32_t weak = s.value();
    if (missing > 0 && table.mayHold(weak)) {
      if (const auto range = table.find(weak, w, B); range.begin != range.end) {
        take(range, p);
        p += B;
        rolling = false;
        continue;
      }
    }
    if (p + B == oldSize) {
      ++p;
      rolling = false;
      break;
    }
    s.roll(w[0], w[B], B);
    if (wantTail) t.roll(w[0], w[L], L);
    ++p;
  }
  // Where a whole block no longer fits, the short one still may: the old file's last bytes.
  if (wantTail && p + L <= oldSize) {
    auto got = bytes.at(p, oldSize - p);
    if (!got) return got.error();
    const unsigned char* w = *got;
    RollingSum r = RollingSum::of(w, L);
    for (uint64_t q = 0;; ++q) {
      tailAt(p + q, w + q, r.value());
      if (!wantTail || p + q + L == oldSize) break;
      r.roll(w[q], w[q + L], L);
    }
  }
  return sources;
}

}  // namespace vm::delta
