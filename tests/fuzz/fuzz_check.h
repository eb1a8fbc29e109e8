#pragma once
// What the fuzz targets share: a check that stops the run with its reason, so libFuzzer keeps
// the input as a crash.
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string_view>

namespace vm::fuzz {

inline void check(bool ok, const char* what) {
  if (ok) return;
  std::fprintf(stderr, "fuzz check failed: %s\n", what);
  std::abort();
}

inline std::string_view textOf(const uint8_t* data, size_t size) {
  return {reinterpret_cast<const char*>(data), size};
}

}  // namespace vm::fuzz
