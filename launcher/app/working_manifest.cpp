/*
 * Keeps manifest entries as small references into shared listings and builds a full entry only
 * when one is read. Writing and copying out both read through the index operator, so both see the
 * replaced file time.
 */
#include "launcher/app/working_manifest.h"

namespace vm {

void WorkingManifest::append(const Source& source, uint32_t index, int64_t fastVerify) {
  // Listings are compared by pointer, so two with equal content still count as two sources.
  uint32_t s = 0;
  while (s < sources_.size() && sources_[s] != source) ++s;
  if (s == sources_.size()) sources_.push_back(source);
  items_.push_back({s, index, fastVerify});
}

ManifestEntry WorkingManifest::operator[](size_t i) const {
  const Item& item = items_[i];
  // Works on a copy, so the new time never reaches the shared listing. Neither index is
  // range-checked.
  ManifestEntry entry = sources_[item.source]->Paks[item.index];
  entry.FastVerify = item.fastVerify;
  return entry;
}

Result<void> WorkingManifest::write(
    std::string_view version, const std::function<Result<void>(std::string_view)>& out) const {
  return writeManifest(
      version, PathOffset, size(), [&](size_t i) { return (*this)[i]; }, out);
}

GameManifest WorkingManifest::toManifest() const {
  GameManifest m{Version, PathOffset, {}};
  m.Paks.reserve(size());
  for (size_t i = 0; i < size(); ++i) m.Paks.push_back(toAsset((*this)[i]));
  return m;
}

WorkingManifest WorkingManifest::of(const GameManifest& manifest) {
  // Added in manifest order, so position i in the manifest is index i in the listing.
  auto listing = std::make_shared<ManifestListing>();
  for (const auto& asset : manifest.Paks) listing->add(asset);
  WorkingManifest w;
  w.Version = manifest.Version;
  w.PathOffset = manifest.PathOffset;
  const Source source = listing;
  for (size_t i = 0; i < manifest.Paks.size(); ++i)
    w.append(source, static_cast<uint32_t>(i), manifest.Paks[i].FastVerify);
  return w;
}

}  // namespace vm
