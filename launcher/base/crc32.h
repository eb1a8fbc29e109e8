#pragma once
#include <cstdint>
#include <string>

#include "launcher/base/result.h"

namespace vm {

// CRC-32 (IEEE 802.3, as zlib and PNG) of a file's whole content, streamed in large buffers.
Result<uint32_t> crc32OfFile(const std::string& path);
uint32_t crc32Update(uint32_t crc, const void* data, size_t size);

}  // namespace vm
