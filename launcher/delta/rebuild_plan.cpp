/*
 * Turns the per-block search result into merged copy and fetch runs, then batches the fetched runs
 * into requests and writes each batch as a range header. Requests hold positions in the plan's
 * runs, so the plan must not change between these steps.
 */
#include "launcher/delta/rebuild_plan.h"

namespace vm::delta {

RebuildPlan planRebuild(const BlockIndex& index, const std::vector<int64_t>& sources) {
  RebuildPlan plan;
  for (uint64_t block = 0; block < index.blocks.size(); ++block) {
    const uint64_t offset = index.blockOffset(block);
    const uint64_t length = index.blockLength(block);
    // A block beyond the end of sources counts as one to fetch.
    const int64_t source = block < sources.size() ? sources[block] : -1;
    if (source >= 0)
      plan.reusedBytes += length;
    else
      plan.fetchedBytes += length;
    if (!plan.runs.empty()) {
      Run& last = plan.runs.back();
      // With blocks of 4 bytes, sources 0, 4, 12 give two runs: 0 + 4 meets 4, but 0 + 8 does not
      // meet 12.
      const bool follows =
          source < 0 ? last.fetched()
                     : !last.fetched() && static_cast<uint64_t>(last.source) + last.length ==
                                              static_cast<uint64_t>(source);
      if (follows) {
        last.length += length;
        continue;
      }
    }
    plan.runs.push_back({offset, length, source < 0 ? -1 : source});
  }
  return plan;
}

std::vector<std::vector<size_t>> groupRequests(const RebuildPlan& plan, size_t maxRanges,
                                               uint64_t maxCopy) {
  std::vector<std::vector<size_t>> requests;
  uint64_t copied = 0;  // reused bytes since the last fetched run
  for (size_t i = 0; i < plan.runs.size(); ++i) {
    const Run& run = plan.runs[i];
    if (!run.fetched()) {
      copied += run.length;
      continue;
    }
    // Reused bytes before the first fetched run never matter, and a maxRanges of 0 acts like 1.
    if (requests.empty() || requests.back().size() >= maxRanges || copied > maxCopy)
      requests.emplace_back();
    requests.back().push_back(i);
    copied = 0;
  }
  return requests;
}

std::string rangeHeader(const RebuildPlan& plan, const std::vector<size_t>& runs) {
  std::string out = "bytes=";
  for (size_t i = 0; i < runs.size(); ++i) {
    const Run& run = plan.runs[runs[i]];
    if (i) out += ',';
    // Range ends are inclusive: offset 4 with length 4 is written 4-7.
    out += std::to_string(run.offset) + "-" + std::to_string(run.offset + run.length - 1);
  }
  return out;
}

}  // namespace vm::delta
