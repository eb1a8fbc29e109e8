#pragma once
// Every key of the manifest and of the journal's first line, spelled here alone: the readers,
// the writers and the compact scan all take them from this file, so a key renamed here is
// renamed for all of them at once.
#include <array>
#include <cstddef>
#include <string_view>

namespace vm::manifest_key {

inline constexpr std::string_view kVersion = "version";
inline constexpr std::string_view kPathOffset = "pathOffset";
inline constexpr std::string_view kPaks = "paks";

inline constexpr std::string_view kName = "name";
inline constexpr std::string_view kCrc = "cRC";
inline constexpr std::string_view kSize = "sizeInBytes";
inline constexpr std::string_view kFastVerify = "fastVerify";

inline constexpr std::string_view kManifestCrc = "manifestCRC";
inline constexpr std::string_view kManifestSize = "manifestSize";

// `Before` then the key in quotes and a colon, as the compact form has it before a value.
template <char Before, const std::string_view& Key>
struct Token {
  static constexpr auto chars = [] {
    std::array<char, Key.size() + 4> out{};
    out[0] = Before;
    out[1] = '"';
    for (size_t i = 0; i < Key.size(); ++i) out[i + 2] = Key[i];
    out[Key.size() + 2] = '"';
    out[Key.size() + 3] = ':';
    return out;
  }();
  static constexpr std::string_view text{chars.data(), chars.size()};
};

inline constexpr std::string_view kVersionToken = Token<'{', kVersion>::text;
inline constexpr std::string_view kPathOffsetToken = Token<',', kPathOffset>::text;
inline constexpr std::string_view kPaksToken = Token<',', kPaks>::text;
inline constexpr std::string_view kNameToken = Token<'{', kName>::text;
inline constexpr std::string_view kCrcToken = Token<',', kCrc>::text;
inline constexpr std::string_view kSizeToken = Token<',', kSize>::text;
inline constexpr std::string_view kFastVerifyToken = Token<',', kFastVerify>::text;
inline constexpr std::string_view kManifestCrcToken = Token<'{', kManifestCrc>::text;
inline constexpr std::string_view kManifestSizeToken = Token<',', kManifestSize>::text;

}  // namespace vm::manifest_key
