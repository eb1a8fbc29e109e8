#pragma once
// The two sums every block of the index carries. The weak one rolls: sliding the window one
// byte costs a few additions, so an old file is searched at every offset. The strong one
// confirms what the weak one suggests.
#include <cstddef>
#include <cstdint>

namespace vm::delta {

// The rsync sums of a window of `length` bytes: a = sum of the bytes, b = sum of the bytes
// weighted by their distance from the window's end; both kept modulo 2^32 and folded to 16 bits
// each, so either side computes the same value whichever way it summed.
struct RollingSum {
  uint32_t a = 0;
  uint32_t b = 0;

  static RollingSum of(const unsigned char* data, size_t length);
  // The window moves one byte on: `out` leaves at the front, `in` joins at the back.
  void roll(unsigned char out, unsigned char in, uint32_t length) {
    a += in - static_cast<uint32_t>(out);
    b += a - length * static_cast<uint32_t>(out);
  }
  uint32_t value() const { return (a & 0xffff) | (b << 16); }
};

inline uint32_t weakSum(const unsigned char* data, size_t length) {
  return RollingSum::of(data, length).value();
}

// XXH64 with seed 0: fast enough to confirm every weak match, and 64 bits make a wrong block
// that slipped past both sums a chance of 2^-64 per candidate; the whole file's CRC-32 then
// still stands behind the result.
uint64_t strongSum(const unsigned char* data, size_t length);

}  // namespace vm::delta
