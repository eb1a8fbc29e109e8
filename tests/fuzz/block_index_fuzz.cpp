// The block index reader and the multipart reader on any bytes: an index that reads encodes
// back to the same bytes, and a multipart body hands on no more bytes than its parts announced.
#include "launcher/delta/block_index.h"
#include "launcher/delta/byte_ranges_answer.h"
#include "tests/fuzz/fuzz_check.h"

using vm::fuzz::check;

namespace {

struct Count : vm::delta::MultipartReader::Handler {
  uint64_t announced = 0, handed = 0;
  vm::Result<void> part(const vm::delta::ContentRange& range) override {
    check(range.length > 0, "a part of no bytes");
    announced += range.length;
    return {};
  }
  vm::Result<void> data(const char*, size_t size) override {
    handed += size;
    return {};
  }
};

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const std::string_view bytes = vm::fuzz::textOf(data, size);
  if (auto index = vm::delta::readBlockIndex(bytes)) {
    check(vm::delta::encodeBlockIndex(*index) == bytes, "an index reads back differently");
    check(index->blocks.size() == vm::delta::blocksFor(index->fileSize, index->blockSize),
          "an index with another number of blocks than its size");
  }
  vm::delta::MultipartReader reader("b");
  Count count;
  // Pieces of a size the first byte picks, so cuts fall everywhere.
  const size_t step = size == 0 ? 1 : 1 + data[0] % 17;
  for (size_t at = 0; at < size; at += step)
    if (!reader.feed(bytes.data() + at, std::min(step, size - at), count)) break;
  check(count.handed <= count.announced, "more bytes than the parts announced");
  return 0;
}
