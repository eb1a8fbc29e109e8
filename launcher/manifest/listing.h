#pragma once
// A manifest as it is read: its entries point into the text they were read from or into names
// packed in blocks, both of which the listing holds, so a list of many entries costs no
// allocation per entry.
#include <cstddef>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "launcher/manifest/entry.h"

namespace vm {

// Which reader read a manifest: the scan of the form written here, or the parser that reads any
// other layout. Text written here that takes the parser has left that form.
enum class ReadPath { None, Compact, Strict };

class ManifestListing {
 public:
  std::string Version = "--";
  std::string PathOffset;
  std::vector<ManifestEntry> Paks;
  ReadPath Path = ReadPath::None;

  // The names point into storage that moves with the listing, never into the listing itself.
  ManifestListing() = default;
  ManifestListing(ManifestListing&&) noexcept = default;
  ManifestListing& operator=(ManifestListing&&) noexcept = default;

  // The text the entries' names point into, kept as long as the listing.
  void holdText(std::string text) { storage_->text = std::move(text); }
  const std::string& text() const { return storage_->text; }
  // A copy of a name the text does not hold as it stands (one written with escapes, one from
  // elsewhere, or one read from text that is not kept), for an entry to point into.
  std::string_view keep(std::string_view name);
  // The entry with its own copy of its name.
  void add(const ManifestEntry& entry);

 private:
  // Names are packed into blocks of this: no allocation per name, and a block never moves.
  static constexpr size_t kNameBlock = size_t(64) << 10;
  struct Storage {
    std::string text;
    std::vector<std::unique_ptr<char[]>> blocks;
    char* next = nullptr;  // the free end of the last block
    size_t left = 0;       // and its size
  };
  std::unique_ptr<Storage> storage_ = std::make_unique<Storage>();
};

}  // namespace vm
