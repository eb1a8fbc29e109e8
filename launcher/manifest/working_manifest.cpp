#include "launcher/manifest/working_manifest.h"

#include "launcher/manifest/format.h"

namespace vm {

void WorkingManifest::append(const Source& source, uint32_t index, int64_t fastVerify) {
  uint32_t s = 0;
  while (s < sources_.size() && sources_[s] != source) ++s;
  if (s == sources_.size()) sources_.push_back(source);
  items_.push_back({s, index, fastVerify});
}

ManifestEntry WorkingManifest::operator[](size_t i) const {
  const Item& item = items_[i];
  ManifestEntry entry = sources_[item.source]->Paks[item.index];
  entry.FastVerify = item.fastVerify;
  return entry;
}

Result<void> WorkingManifest::write(
    std::string_view version, const std::function<Result<void>(std::string_view)>& out) const {
  return writeManifest(
      version, PathOffset, size(), [&](size_t i) { return (*this)[i]; }, out);
}

}  // namespace vm
