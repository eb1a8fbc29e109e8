#include "launcher/delta/block_hashes.h"

#include <cstring>

namespace vm::delta {

RollingSum RollingSum::of(const unsigned char* data, size_t length) {
  // b = sum (length - i) * x_i, summed 32 bytes at a time: a piece appended to what came before
  // adds 32 * a to b, plus its own bytes weighted 32 down to 1, a fixed dot product the
  // compiler spreads over vector lanes, where the textbook b += a is one long chain.
  constexpr size_t kPiece = 32;
  uint32_t a = 0, b = 0;
  size_t i = 0;
  for (; i + kPiece <= length; i += kPiece) {
    uint32_t sum = 0, weighted = 0;
    for (size_t j = 0; j < kPiece; ++j) {
      sum += data[i + j];
      weighted += static_cast<uint32_t>(kPiece - j) * data[i + j];
    }
    b += kPiece * a + weighted;
    a += sum;
  }
  for (; i < length; ++i) {
    a += data[i];
    b += a;
  }
  return {a, b};
}

namespace {

constexpr uint64_t kP1 = 0x9E3779B185EBCA87ull;
constexpr uint64_t kP2 = 0xC2B2AE3D27D4EB4Full;
constexpr uint64_t kP3 = 0x165667B19E3779F9ull;
constexpr uint64_t kP4 = 0x85EBCA77C2B2AE63ull;
constexpr uint64_t kP5 = 0x27D4EB2F165667C5ull;

inline uint64_t rotl(uint64_t x, int r) {
  return (x << r) | (x >> (64 - r));
}

// Little-endian loads whatever the machine's order.
inline uint64_t load64(const unsigned char* p) {
  uint64_t v = 0;
  for (int i = 7; i >= 0; --i) v = (v << 8) | p[i];
  return v;
}
inline uint32_t load32(const unsigned char* p) {
  return static_cast<uint32_t>(p[0]) | static_cast<uint32_t>(p[1]) << 8 |
         static_cast<uint32_t>(p[2]) << 16 | static_cast<uint32_t>(p[3]) << 24;
}

inline uint64_t round(uint64_t acc, uint64_t input) {
  acc += input * kP2;
  return rotl(acc, 31) * kP1;
}
inline uint64_t merge(uint64_t acc, uint64_t lane) {
  acc ^= round(0, lane);
  return acc * kP1 + kP4;
}

}  // namespace

uint64_t strongSum(const unsigned char* p, size_t length) {
  const unsigned char* const end = p + length;
  uint64_t h;
  if (length >= 32) {
    uint64_t v1 = kP1 + kP2, v2 = kP2, v3 = 0, v4 = 0 - kP1;
    const unsigned char* const limit = end - 32;
    do {
      v1 = round(v1, load64(p));
      v2 = round(v2, load64(p + 8));
      v3 = round(v3, load64(p + 16));
      v4 = round(v4, load64(p + 24));
      p += 32;
    } while (p <= limit);
    h = rotl(v1, 1) + rotl(v2, 7) + rotl(v3, 12) + rotl(v4, 18);
    h = merge(merge(merge(merge(h, v1), v2), v3), v4);
  } else {
    h = kP5;
  }
  h += static_cast<uint64_t>(length);
  for (; p + 8 <= end; p += 8) h = rotl(h ^ round(0, load64(p)), 27) * kP1 + kP4;
  if (p + 4 <= end) {
    h = rotl(h ^ (static_cast<uint64_t>(load32(p)) * kP1), 23) * kP2 + kP3;
    p += 4;
  }
  for (; p < end; ++p) h = rotl(h ^ (*p * kP5), 11) * kP1;
  h ^= h >> 33;
  h *= kP2;
  h ^= h >> 29;
  h *= kP3;
  h ^= h >> 32;
  return h;
}

}  // namespace vm::delta
