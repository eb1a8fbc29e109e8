#pragma once
// The files a check left to download: entries of the remote manifest, picked by index, with the
// manifest they point into kept alongside; no name is copied until its file is verified.
#include <cstddef>
#include <cstdint>
#include <utility>
#include <vector>

#include "launcher/app/manifest_listing.h"

namespace vm {

class DownloadList {
 public:
  DownloadList() = default;
  DownloadList(ManifestListing source, std::vector<uint32_t> picks)
      : source_(std::move(source)), picks_(std::move(picks)) {}
  // A list of the given entries in their order, with copies of their names.
  static DownloadList of(const std::vector<GameAsset>& entries) {
    ManifestListing source;
    std::vector<uint32_t> picks;
    for (const auto& entry : entries) {
      picks.push_back(static_cast<uint32_t>(source.Paks.size()));
      source.add(entry);
    }
    return {std::move(source), std::move(picks)};
  }

  size_t size() const { return picks_.size(); }
  bool empty() const { return picks_.empty(); }
  const ManifestEntry& operator[](size_t i) const { return source_.Paks[picks_[i]]; }
  std::vector<GameAsset> assets() const {
    std::vector<GameAsset> out;
    out.reserve(size());
    for (size_t i = 0; i < size(); ++i) out.push_back(toAsset((*this)[i]));
    return out;
  }

  // Drops the first n; the manifest goes with the last entry.
  void eraseFront(size_t n) {
    picks_.erase(picks_.begin(), picks_.begin() + static_cast<std::ptrdiff_t>(n));
    if (picks_.empty()) *this = {};
  }
  void clear() { *this = {}; }

 private:
  ManifestListing source_;
  std::vector<uint32_t> picks_;
};

}  // namespace vm
