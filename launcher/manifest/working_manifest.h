#pragma once
// The manifest the launcher rebuilds in a check and completes in an update: the entries the
// check kept, in the remote manifest's order, then each verified download in its turn. An entry
// is a place in a listing it shares (the remote manifest, which the download list reads too)
// and the file's time, so a manifest of many entries holds no name a second time.
#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "launcher/base/result.h"
#include "launcher/manifest/entry.h"
#include "launcher/manifest/listing.h"

namespace vm {

class WorkingManifest {
 public:
  using Source = std::shared_ptr<const ManifestListing>;

  std::string Version = "--";
  std::string PathOffset;

  // Appends entry `index` of `source`, with the file's time in place of the listing's.
  void append(const Source& source, uint32_t index, int64_t fastVerify);
  void reserve(size_t entries) { items_.reserve(entries); }
  size_t size() const { return items_.size(); }
  ManifestEntry operator[](size_t i) const;

  // Writes it as manifest.json holds it, in pieces (see format.h).
  Result<void> write(std::string_view version,
                     const std::function<Result<void>(std::string_view)>& out) const;

 private:
  struct Item {
    uint32_t source;
    uint32_t index;
    int64_t fastVerify;
  };
  std::vector<Source> sources_;  // most often one: the remote manifest
  std::vector<Item> items_;
};

}  // namespace vm
