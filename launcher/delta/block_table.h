#pragma once
// The index's full-size blocks grouped by their sums, for the scan: a bit filter that turns
// most positions away with one load, then a table from weak sum to the blocks that have it.
#include <cstdint>
#include <vector>

#include "launcher/delta/block_index.h"

namespace vm::delta {

class BlockTable {
 public:
  // Takes the blocks of full length: all but a short last block.
  explicit BlockTable(const BlockIndex& index);

  bool mayHold(uint32_t weak) const {
    const uint32_t bit = (weak * 0x9E3779B1u) >> filterShift_;
    return (filter_[bit >> 6] >> (bit & 63)) & 1;
  }
  // The blocks whose sums are those of the `length` bytes at `window` (its weak sum `weak`),
  // as a range of positions in blocks(); empty when none.
  struct Range {
    uint32_t begin = 0, end = 0;
  };
  Range find(uint32_t weak, const unsigned char* window, uint32_t length) const;
  // The blocks equal to full-size block `block`.
  Range groupOf(uint32_t block) const {
    const uint32_t begin = groupBegin_[position_[block]];
    return {begin, groupEnd_[begin]};
  }
  // Block numbers sorted by their sums: equal blocks are neighbours.
  const std::vector<uint32_t>& blocks() const { return order_; }
  size_t size() const { return order_.size(); }

 private:
  const BlockIndex& index_;
  std::vector<uint32_t> order_;
  std::vector<uint32_t> position_;    // of each block in order_
  std::vector<uint32_t> groupBegin_;  // for each position, where its group begins
  std::vector<uint32_t> groupEnd_;    // at a group's first position, where it ends
  std::vector<uint64_t> filter_;
  uint32_t filterShift_ = 0;
  struct Slot {
    uint32_t weak = 0;
    uint32_t first = 0;  // position in order_ + 1; 0 marks a free slot
  };
  std::vector<Slot> slots_;
  uint32_t slotMask_ = 0;
};

}  // namespace vm::delta
