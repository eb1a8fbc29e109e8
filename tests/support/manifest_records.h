#pragma once
// Manifests as tests write them out: records that own their names, made into text and read back
// through the launcher's own writer and reader, so a test states a manifest in one line.
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "launcher/app/download_list.h"
#include "launcher/base/json.h"
#include "launcher/base/result.h"
#include "launcher/manifest/keys.h"
#include "launcher/manifest/listing.h"
#include "launcher/manifest/working_manifest.h"

namespace vm::test {

struct GameAsset {
  std::string Name;
  uint32_t CRC = 0;
  int64_t SizeInBytes = 0;
  int64_t FastVerify = 0;
};

struct GameManifest {
  std::string Version = "--";
  std::string PathOffset;
  std::vector<GameAsset> Paks;
};

GameAsset toAsset(const ManifestEntry& entry);
// The asset as an entry naming its name, valid while the asset is.
ManifestEntry viewOf(const GameAsset& asset);
GameManifest toManifest(const ManifestListing& listing);
GameManifest toManifest(const WorkingManifest& working);
WorkingManifest workingManifestOf(const GameManifest& manifest);
DownloadList downloadListOf(const std::vector<GameAsset>& entries);
std::vector<GameAsset> assetsOf(const DownloadList& list);

// The text the launcher writes for it.
std::string encodeManifest(const GameManifest& manifest);
// The text read as the launcher reads a remote manifest: through a stream, here in one piece.
Result<ManifestListing> readListing(std::string_view text);
Result<GameManifest> readManifest(std::string_view text);
// The data folder's manifest with its journal folded in, as a check reads it.
Result<GameManifest> readLocalManifest(const std::string& dataPath, bool* journalDropped = nullptr);

}  // namespace vm::test

// The records as base/json reads and writes them, for its own tests.
template <>
struct vm::json::Schema<vm::test::GameAsset> {
  static constexpr auto fields =
      std::make_tuple(field(manifest_key::kName, &test::GameAsset::Name),
                      field(manifest_key::kCrc, &test::GameAsset::CRC),
                      field(manifest_key::kSize, &test::GameAsset::SizeInBytes),
                      field(manifest_key::kFastVerify, &test::GameAsset::FastVerify));
};

template <>
struct vm::json::Schema<vm::test::GameManifest> {
  static constexpr auto fields =
      std::make_tuple(field(manifest_key::kVersion, &test::GameManifest::Version),
                      field(manifest_key::kPathOffset, &test::GameManifest::PathOffset),
                      field(manifest_key::kPaks, &test::GameManifest::Paks));
};
