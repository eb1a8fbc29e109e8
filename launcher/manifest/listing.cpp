#include "launcher/manifest/listing.h"

#include <algorithm>
#include <cstring>

namespace vm {

std::string_view ManifestListing::keep(std::string_view name) {
  Storage& s = *storage_;
  if (name.empty()) return {};
  if (name.size() > s.left) {
    // A name longer than a block gets a block of its own size.
    const size_t size = std::max(kNameBlock, name.size());
    s.blocks.push_back(std::make_unique_for_overwrite<char[]>(size));
    s.next = s.blocks.back().get();
    s.left = size;
  }
  std::memcpy(s.next, name.data(), name.size());
  const std::string_view kept(s.next, name.size());
  s.next += name.size();
  s.left -= name.size();
  return kept;
}

void ManifestListing::add(const ManifestEntry& entry) {
  ManifestEntry copy = entry;
  copy.Name = keep(entry.Name);
  Paks.push_back(copy);
}

}  // namespace vm
