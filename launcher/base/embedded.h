#pragma once
// Files compiled into the executable (the page), served from memory.
#include <span>
#include <string_view>

namespace vm::embedded {

struct File {
  std::string_view path;  // "/index.html", "/assets/images/..."
  std::string_view data;
};

// The page's files, sorted by path.
std::span<const File> pageFiles();

}  // namespace vm::embedded
