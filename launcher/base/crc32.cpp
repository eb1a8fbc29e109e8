#include "launcher/base/crc32.h"

#include <fcntl.h>
#include <libdeflate.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <memory>

namespace vm {

uint32_t crc32Update(uint32_t crc, const void* data, size_t size) {
  return libdeflate_crc32(crc, data, size);
}

Result<uint32_t> crc32OfFile(const std::string& path) {
  const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
  if (fd < 0) return makeError("open " + path + ": " + std::strerror(errno));
  ::posix_fadvise(fd, 0, 0, POSIX_FADV_SEQUENTIAL);
  constexpr size_t kBuffer = 1 << 20;
  std::unique_ptr<unsigned char[]> buf(new unsigned char[kBuffer]);
  uint32_t crc = 0;
  for (;;) {
    const ssize_t n = ::read(fd, buf.get(), kBuffer);
    if (n < 0) {
      if (errno == EINTR) continue;
      const std::string err = std::strerror(errno);
      ::close(fd);
      return makeError("read " + path + ": " + err);
    }
    if (n == 0) break;
    crc = libdeflate_crc32(crc, buf.get(), static_cast<size_t>(n));
  }
  ::close(fd);
  return crc;
}

}  // namespace vm
