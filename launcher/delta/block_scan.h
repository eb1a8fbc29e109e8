#pragma once
// The search of an old copy of a file for the blocks of its new version, at any offset: the weak
// sum rolls over the old bytes one position at a time, and a position whose sums match a block
// of the index supplies that block. After a match the search jumps a whole block, so unchanged
// stretches cost one sum per block; only where the bytes differ does it roll byte by byte.
#include <cstdint>
#include <functional>
#include <vector>

#include "launcher/base/file.h"
#include "launcher/base/result.h"
#include "launcher/delta/block_index.h"

namespace vm::delta {

inline constexpr int64_t kNotFound = -1;

// For every block of `index`, the offset in `old` of bytes equal to it, or kNotFound. `stop` is
// asked now and then; when it answers true the search ends with an error.
Result<std::vector<int64_t>> findBlocks(const BlockIndex& index, const file::File& old,
                                        uint64_t oldSize,
                                        const std::function<bool()>& stop = nullptr);

}  // namespace vm::delta
