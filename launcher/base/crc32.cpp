/*
 * Computes CRC-32 with libdeflate over memory or a file, feeding each result into the next call so
 * that consecutive pieces give the checksum of the whole.
 */
#include "launcher/base/crc32.h"

#include <libdeflate.h>

#include <memory>

#include "launcher/base/file.h"

namespace vm {

uint32_t crc32Update(uint32_t crc, const void* data, size_t size) {
  return libdeflate_crc32(crc, data, size);
}

Result<uint32_t> crc32OfFile(const std::string& path) {
  auto file = file::openRead(path);
  if (!file) return file.error();
  file->adviseSequential();
  constexpr size_t kBuffer = 1 << 20;
  // On the heap, because a megabyte could exhaust a thread's stack.
  std::unique_ptr<unsigned char[]> buf(new unsigned char[kBuffer]);
  uint32_t crc = 0;
  for (;;) {
    auto n = file->read(buf.get(), kBuffer);
    if (!n) return makeError("read " + path + ": " + n.error().message);
    if (*n == 0) break;
    crc = libdeflate_crc32(crc, buf.get(), *n);
  }
  return crc;
}

}  // namespace vm
