// Windows paths are UTF-16 inside std::filesystem::path.
#include "launcher/base/path.h"

#include "launcher/base/windows/utf16.h"

namespace vm::path {

std::filesystem::path fromUtf8(std::string_view utf8) {
  return std::filesystem::path(toUTF16Ptr(utf8));
}

std::string toUtf8(const std::filesystem::path& path) {
  return fromUTF16(path.native());
}

// Gives forward slashes, where toUtf8 keeps the separators as stored: "C:\data\a" comes out as
// "C:/data/a".
std::string genericUtf8(const std::filesystem::path& path) {
  return fromUTF16(path.generic_wstring());
}

char separator() {
  return '\\';
}

}  // namespace vm::path
