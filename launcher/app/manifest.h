#pragma once
// The game manifest: the local manifest.json and the content servers' remote manifests share
// this format.
#include <cstdint>
#include <string>
#include <vector>

#include "launcher/base/json.h"

namespace vm {

struct GameAsset {
  std::string Name;
  uint32_t CRC = 0;
  int64_t SizeInBytes = 0;
  int64_t FastVerify = 0;  // modification time in seconds, local manifest only
};

struct GameManifest {
  std::string Version = "--";
  std::string PathOffset;
  std::vector<GameAsset> Paks;
};

}  // namespace vm

template <>
struct vm::json::Schema<vm::GameAsset> {
  static constexpr auto fields = std::make_tuple(
      field("name", &GameAsset::Name), field("cRC", &GameAsset::CRC),
      field("sizeInBytes", &GameAsset::SizeInBytes), field("fastVerify", &GameAsset::FastVerify));
};

template <>
struct vm::json::Schema<vm::GameManifest> {
  static constexpr auto fields = std::make_tuple(field("version", &GameManifest::Version),
                                                 field("pathOffset", &GameManifest::PathOffset),
                                                 field("paks", &GameManifest::Paks));
};
