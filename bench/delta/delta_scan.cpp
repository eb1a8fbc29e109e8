// The scan a rebuild starts with, alone: an old file searched for the blocks of a published
// index, as the launcher searches it.
//   bench_delta_scan INDEX OLD
// Prints "key value" lines: seconds, the bytes the plan reuses and fetches.
#include <chrono>
#include <cstdio>

#include "launcher/base/file.h"
#include "launcher/delta/block_index.h"
#include "launcher/delta/block_scan.h"
#include "launcher/delta/rebuild_plan.h"

using namespace vm;

int main(int argc, char** argv) {
  if (argc != 3) return std::fprintf(stderr, "usage: bench_delta_scan INDEX OLD\n"), 2;
  auto text = file::readWhole(argv[1], size_t(1) << 30);
  if (!text) return std::fprintf(stderr, "%s\n", text.error().message.c_str()), 1;
  auto index = delta::readBlockIndex(*text);
  if (!index) return std::fprintf(stderr, "%s\n", index.error().message.c_str()), 1;
  auto old = file::openRead(argv[2]);
  auto status = old ? old->status() : Result<file::Status>(makeError("no file"));
  if (!status) return std::fprintf(stderr, "%s\n", status.error().message.c_str()), 1;
  const auto start = std::chrono::steady_clock::now();
  auto sources = delta::findBlocks(*index, *old, status->size);
  const double seconds =
      std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
  if (!sources) return std::fprintf(stderr, "%s\n", sources.error().message.c_str()), 1;
  const auto plan = delta::planRebuild(*index, *sources);
  std::printf("seconds %.6f\nbytes %llu\nreused %llu\nfetched %llu\n", seconds,
              static_cast<unsigned long long>(status->size),
              static_cast<unsigned long long>(plan.reusedBytes),
              static_cast<unsigned long long>(plan.fetchedBytes));
  return 0;
}
