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
// The same with '/' between the parts whatever the system's separator, as names of files are
// written where they cross systems (a manifest, a URL).
std::string genericUtf8(const std::filesystem::path& path);

// The platform's folder separator: '/' here, '\\' on Windows.
char separator();
// `folder` and the relative `name` joined with the platform's separator; the separators inside
// `name` ('/' or '\\') become the platform's too, so a path shown to the player or handed to
// the game reads as the system writes its own.
std::string join(std::string_view folder, std::string_view name);

}  // namespace vm::path
