// Copies one folder tree with the launcher's tree copy and prints the seconds it took.
#include <chrono>
#include <cstdio>

#include "launcher/utils/platform.h"

int main(int argc, char** argv) {
  if (argc != 3) {
    std::fprintf(stderr, "usage: %s <from> <to>\n", argv[0]);
    return 2;
  }
  vm::Platform platform;
  const auto start = std::chrono::steady_clock::now();
  auto copied = platform.copyTree(argv[1], argv[2]);
  const std::chrono::duration<double> took = std::chrono::steady_clock::now() - start;
  if (!copied) {
    std::fprintf(stderr, "%s\n", copied.error().message.c_str());
    return 1;
  }
  std::printf("%.4f\n", took.count());
  return 0;
}
