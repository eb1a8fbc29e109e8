#pragma once
// A manifest read for comparing rather than for keeping: its entries point into the text they
// were read from or into names packed in blocks, both of which the listing holds, so a list of
// many entries costs no allocation per entry.
#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "launcher/app/manifest.h"
#include "launcher/base/json.h"
#include "launcher/base/result.h"

namespace vm {

// An entry as tools write it takes about this much text or more; a list's room is reserved by
// it (memory that stays unused is address space only).
inline constexpr size_t kTypicalEntryBytes = 64;

struct ManifestEntry {
  std::string_view Name;
  uint32_t CRC = 0;
  int64_t SizeInBytes = 0;
  int64_t FastVerify = 0;
};

GameAsset toAsset(const ManifestEntry& entry);
// The asset as an entry naming its name, valid while the asset is.
inline ManifestEntry viewOf(const GameAsset& a) {
  return {a.Name, a.CRC, a.SizeInBytes, a.FastVerify};
}

class ManifestListing {
 public:
  std::string Version = "--";
  std::string PathOffset;
  std::vector<ManifestEntry> Paks;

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
  // An entry naming its own copy of the asset's name.
  void add(const GameAsset& asset);

  GameManifest toManifest() const;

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

// Writes a manifest of `count` entries, `entry(i)` each, as writeManifest writes one.
Result<void> writeManifest(std::string_view version, std::string_view pathOffset, size_t count,
                           const std::function<ManifestEntry(size_t)>& entry,
                           const std::function<Result<void>(std::string_view)>& out);

// The error readers give when an entry's name would leave the game folder.
Result<void> checkEntryNames(const std::vector<ManifestEntry>& entries);

// Reads a manifest as readManifest does, with the same strictness and errors, into a listing
// that keeps `text` (read in place when it has the parser's room after it).
Result<ManifestListing> readManifestListing(std::string text);

}  // namespace vm

template <>
struct vm::json::Schema<vm::ManifestEntry> {
  static constexpr auto fields =
      std::make_tuple(field("name", &ManifestEntry::Name), field("cRC", &ManifestEntry::CRC),
                      field("sizeInBytes", &ManifestEntry::SizeInBytes),
                      field("fastVerify", &ManifestEntry::FastVerify));
};
