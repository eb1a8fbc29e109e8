#pragma once
// Where the web view finds the page: a virtual host that no network request ever reaches, its
// files answered from memory.
#include <optional>
#include <string>
#include <string_view>

namespace vm::shell::webview2 {

inline constexpr std::string_view kPageOrigin = "https://vellmarch.launcher";
// The resource filter that hands every request for the page's origin to the shell.
inline constexpr std::string_view kPageFilter = "https://vellmarch.launcher/*";
inline constexpr std::string_view kPageStart = "https://vellmarch.launcher/index.html";

// The page file's path ("/index.html") that an address of the page's origin names, its
// %XX escapes decoded and without query or fragment; nothing for an address of another origin
// or a path that does not decode.
std::optional<std::string> pagePathOf(std::string_view uri);

}  // namespace vm::shell::webview2
