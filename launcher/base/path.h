#pragma once
// std::filesystem paths from and to the layer's UTF-8 text. A path built from a narrow string
// takes the system's narrow code page on Windows, which is not UTF-8; these go through the
// platform's own conversion instead.
#include <filesystem>
#include <string>
#include <string_view>

namespace vm::path {

std::filesystem::path fromUtf8(std::string_view utf8);
std::string toUtf8(const std::filesystem::path& path);

}  // namespace vm::path
