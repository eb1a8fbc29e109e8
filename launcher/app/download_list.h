#pragma once
// The files a check left to download: entries of the remote manifest, picked by index, with the
// manifest they point into shared with the working manifest; no name is copied.
#include <cstddef>
#include <cstdint>
#include <memory>
#include <utility>
#include <vector>

#include "launcher/manifest/listing.h"

namespace vm {

class DownloadList {
 public:
  DownloadList() = default;
  using Source = std::shared_ptr<const ManifestListing>;
  DownloadList(Source source, std::vector<uint32_t> picks)
      : source_(std::move(source)), picks_(std::move(picks)) {}

  size_t size() const { return picks_.size(); }
  bool empty() const { return picks_.empty(); }
  const ManifestEntry& operator[](size_t i) const { return source_->Paks[picks_[i]]; }
  // Where entry i stands in the listing it comes from.
  uint32_t indexOf(size_t i) const { return picks_[i]; }
  const Source& source() const { return source_; }

  // Drops the first n; the manifest goes with the last entry.
  void eraseFront(size_t n) {
    picks_.erase(picks_.begin(), picks_.begin() + static_cast<std::ptrdiff_t>(n));
    if (picks_.empty()) *this = {};
  }
  // Drops the entries marked by index (as many marks as entries), the rest keep their order.
  void eraseMarked(const std::vector<char>& marked) {
    size_t kept = 0;
    for (size_t i = 0; i < picks_.size(); ++i)
      if (!marked[i]) picks_[kept++] = picks_[i];
    picks_.resize(kept);
    if (picks_.empty()) *this = {};
  }
  void clear() { *this = {}; }

 private:
  Source source_;
  std::vector<uint32_t> picks_;
};

}  // namespace vm
