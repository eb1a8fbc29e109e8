#pragma once
// How a new file is made from an old copy: in the new file's order, runs of bytes copied from the
// old file and runs fetched from a server, each as long as the blocks allow; and the fetched runs
// gathered into requests.
#include <cstdint>
#include <string>
#include <vector>

#include "launcher/delta/block_index.h"

namespace vm::delta {

struct Run {
  uint64_t offset = 0;  // in the new file
  uint64_t length = 0;
  int64_t source = -1;  // in the old file; below 0 for bytes to fetch
  bool fetched() const { return source < 0; }
  bool operator==(const Run&) const = default;
};

struct RebuildPlan {
  std::vector<Run> runs;  // cover the new file from 0 to its size, in order
  uint64_t reusedBytes = 0;
  uint64_t fetchedBytes = 0;
};

// `sources` as findBlocks answers it: neighbouring blocks whose old bytes are neighbours too
// become one run, and so do neighbouring blocks to fetch.
RebuildPlan planRebuild(const BlockIndex& index, const std::vector<int64_t>& sources);

// The fetched runs (as positions in plan.runs) gathered into requests of at most `maxRanges`
// ranges, a request ending early where more than `maxCopy` reused bytes separate two of its
// runs, so the copying between two parts of an answer stays short.
std::vector<std::vector<size_t>> groupRequests(const RebuildPlan& plan, size_t maxRanges,
                                               uint64_t maxCopy);

// "bytes=a-b,c-d" for the runs at these positions.
std::string rangeHeader(const RebuildPlan& plan, const std::vector<size_t>& runs);

}  // namespace vm::delta
