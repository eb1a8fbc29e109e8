/*
 * Turns the tests' records into the launcher's listings, working manifests, download lists and
 * text, and back again. toAsset and viewOf convert a single entry, and the larger conversions loop
 * over them. Reading goes in layers: readListing feeds a stream, and readManifest copies the
 * resulting listing into records.
 */
#include "manifest_records.h"

#include <memory>

#include "launcher/manifest/format.h"
#include "launcher/manifest/journal.h"
#include "launcher/manifest/read.h"

namespace vm::test {

// The name is copied into a string, so the asset stays valid after the listing it came from is
// gone.
GameAsset toAsset(const ManifestEntry& entry) {
  return {std::string(entry.Name), entry.CRC, entry.SizeInBytes, entry.FastVerify};
}

ManifestEntry viewOf(const GameAsset& asset) {
  return {asset.Name, asset.CRC, asset.SizeInBytes, asset.FastVerify};
}

GameManifest toManifest(const ManifestListing& listing) {
  GameManifest m{listing.Version, listing.PathOffset, {}};
  m.Paks.reserve(listing.Paks.size());
  for (const auto& entry : listing.Paks) m.Paks.push_back(toAsset(entry));
  return m;
}

GameManifest toManifest(const WorkingManifest& working) {
  GameManifest m{working.Version, working.PathOffset, {}};
  m.Paks.reserve(working.size());
  for (size_t i = 0; i < working.size(); ++i) m.Paks.push_back(toAsset(working[i]));
  return m;
}

// Fills a listing first, then appends its entries by index, with FastVerify handed over separately
// for each one. Index i means the same entry in both because the listing was filled in the order
// of Paks.
WorkingManifest workingManifestOf(const GameManifest& manifest) {
  auto listing = std::make_shared<ManifestListing>();
  for (const auto& asset : manifest.Paks) listing->add(viewOf(asset));
  WorkingManifest w;
  w.Version = manifest.Version;
  w.PathOffset = manifest.PathOffset;
  const WorkingManifest::Source source = listing;
  for (size_t i = 0; i < manifest.Paks.size(); ++i)
    w.append(source, static_cast<uint32_t>(i), manifest.Paks[i].FastVerify);
  return w;
}

DownloadList downloadListOf(const std::vector<GameAsset>& entries) {
  auto source = std::make_shared<ManifestListing>();
  std::vector<uint32_t> picks;
  for (const auto& entry : entries) {
    // The index is taken before the entry is added, so it is the place the entry is about to get:
    // three entries give picks 0, 1 and 2.
    picks.push_back(static_cast<uint32_t>(source->Paks.size()));
    source->add(viewOf(entry));
  }
  return {std::move(source), std::move(picks)};
}

std::vector<GameAsset> assetsOf(const DownloadList& list) {
  std::vector<GameAsset> out;
  out.reserve(list.size());
  for (size_t i = 0; i < list.size(); ++i) out.push_back(toAsset(list[i]));
  return out;
}

std::string encodeManifest(const GameManifest& manifest) {
  std::string text;
  (void)writeManifest(
      manifest.Version, manifest.PathOffset, manifest.Paks.size(),
      [&](size_t i) { return viewOf(manifest.Paks[i]); },
      [&](std::string_view piece) -> Result<void> {
        // The writer hands over the text in pieces; appending them reports success every time.
        text.append(piece);
        return {};
      });
  return text;
}

Result<ManifestListing> readListing(std::string_view text) {
  // The stream is told the full length up front. A refused feed returns its own error, and finish
  // is then not called.
  ManifestStream stream(text.size());
  if (auto r = stream.feed(text); !r) return r.error();
  return stream.finish();
}

Result<GameManifest> readManifest(std::string_view text) {
  auto listing = readListing(text);
  if (!listing) return listing.error();
  // The listing ends with this call, so the result has to be records that own their names.
  return toManifest(*listing);
}

Result<GameManifest> readLocalManifest(const std::string& dataPath, bool* journalDropped) {
  auto listing = readLocalListing(dataPath, journalDropped);
  if (!listing) return listing.error();
  return toManifest(*listing);
}

}  // namespace vm::test
