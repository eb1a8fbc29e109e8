/*
 * Sorts the full-size blocks by weak sum, strong sum and number, then builds a bit filter and an
 * open-addressed hash table over that order. A lookup goes from a weak sum to its first sorted
 * position and from there group by group until the strong sum fits. The index is held by reference
 * and read again by lookups, so it must outlive the table and stay unchanged.
 */
#include "launcher/delta/block_table.h"

#include <algorithm>
#include <bit>

#include "launcher/delta/block_hashes.h"

namespace vm::delta {

namespace {

uint32_t slotOf(uint32_t weak, uint32_t mask) {
  return ((weak ^ (weak >> 15)) * 0x2C1B3C6Du) & mask;
}

}  // namespace

BlockTable::BlockTable(const BlockIndex& index) : index_(index) {
  uint64_t full = index.blocks.size();
  if (full > 0 && index.blockLength(full - 1) != index.blockSize) --full;
  order_.resize(full);
  for (uint32_t i = 0; i < full; ++i) order_[i] = i;
  std::sort(order_.begin(), order_.end(), [&](uint32_t x, uint32_t y) {
    const BlockSums &a = index.blocks[x], &b = index.blocks[y];
    if (a.weak != b.weak) return a.weak < b.weak;
    if (a.strong != b.strong) return a.strong < b.strong;
    // The tie-break puts the lowest block number first in each group of equal blocks.
    return x < y;
  });

  position_.resize(full);
  groupBegin_.resize(full);
  groupEnd_.resize(full);
  for (uint32_t pos = 0; pos < full; ++pos) {
    position_[order_[pos]] = pos;
    const bool same = pos > 0 && index.blocks[order_[pos - 1]] == index.blocks[order_[pos]];
    groupBegin_[pos] = same ? groupBegin_[pos - 1] : pos;
    // Each member moves its group's end on, so only the entry at the group's first position is
    // kept current.
    groupEnd_[groupBegin_[pos]] = pos + 1;
  }

  // About 16 filter bits per block keep false hits near 6 %, and the filter small enough for
  // the cache closest to the core.
  const int filterBits = std::clamp(static_cast<int>(std::bit_width(full * 16)), 10, 30);
  // The hash's top bits pick the filter bit: 1000 blocks give 16000, so 14 bits wide, 16384 filter
  // bits and a shift of 18.
  filterShift_ = 32 - filterBits;
  filter_.assign((uint64_t{1} << filterBits) / 64, 0);
  // At least half the slots stay free, which is what ends the probing loops here and in find.
  const uint32_t slots = std::bit_ceil(static_cast<uint32_t>(std::max<uint64_t>(full * 2, 16)));
  slotMask_ = slots - 1;
  slots_.assign(slots, Slot{});
  for (uint32_t pos = 0; pos < full; ++pos) {
    const uint32_t weak = index.blocks[order_[pos]].weak;
    // One slot per weak sum, pointing at the first position that has it.
    if (pos > 0 && index.blocks[order_[pos - 1]].weak == weak) continue;
    const uint32_t bit = (weak * 0x9E3779B1u) >> filterShift_;
    filter_[bit >> 6] |= uint64_t{1} << (bit & 63);
    uint32_t s = slotOf(weak, slotMask_);
    while (slots_[s].first != 0) s = (s + 1) & slotMask_;
    slots_[s] = {weak, pos + 1};
  }
}

BlockTable::Range BlockTable::find(uint32_t weak, const unsigned char* window,
                                   uint32_t length) const {
  uint32_t s = slotOf(weak, slotMask_);
  while (slots_[s].first != 0 && slots_[s].weak != weak) s = (s + 1) & slotMask_;
  if (slots_[s].first == 0) return {};
  // The costly strong sum is taken only once the weak sum is known to be in the table.
  const uint64_t strong = strongSum(window, length);
  uint32_t pos = slots_[s].first - 1;
  const uint32_t end = static_cast<uint32_t>(order_.size());
  for (; pos < end && index_.blocks[order_[pos]].weak == weak; pos = groupEnd_[pos])
    if (index_.blocks[order_[pos]].strong == strong) return {pos, groupEnd_[pos]};
  return {};
}

}  // namespace vm::delta
