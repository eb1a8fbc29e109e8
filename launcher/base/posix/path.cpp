// POSIX paths are bytes, and the launcher's bytes are UTF-8.
#include "launcher/base/path.h"

namespace vm::path {

std::filesystem::path fromUtf8(std::string_view utf8) {
  return std::filesystem::path(std::string(utf8));
}

std::string toUtf8(const std::filesystem::path& path) {
  return path.string();
}

std::string genericUtf8(const std::filesystem::path& path) {
  return path.generic_string();
}

char separator() {
  return '/';
}

}  // namespace vm::path
