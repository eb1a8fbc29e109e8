#pragma once
// Paths cross the launcher as UTF-8 text. std::filesystem reads and writes narrow text in the
// system's code page on Windows, so conversions go through its UTF-8 forms.
#include <filesystem>
#include <string>
#include <string_view>

namespace vm {

inline std::filesystem::path pathFromUTF8(std::string_view text) {
  return std::filesystem::path(std::u8string(text.begin(), text.end()));
}

inline std::string utf8OfPath(const std::filesystem::path& path) {
  const std::u8string text = path.u8string();
  return std::string(text.begin(), text.end());
}

}  // namespace vm
