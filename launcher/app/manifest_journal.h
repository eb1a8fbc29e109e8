#pragma once
// The local manifest between its whole writes: during an update every verified entry is
// appended to "manifest.journal" beside manifest.json as one compact JSON line, so recording a
// file costs one small write instead of a rewrite of the whole manifest, and a process that is
// killed loses no entry it wrote. Reading the local manifest folds a journal left behind into
// it; a torn last line (a crash mid-write) is ignored.
#include <mutex>
#include <optional>
#include <string>
#include <string_view>

#include "launcher/app/manifest.h"
#include "launcher/app/manifest_listing.h"
#include "launcher/base/file.h"
#include "launcher/base/result.h"

namespace vm {

inline constexpr const char* kLocalManifestName = "manifest.json";
inline constexpr const char* kManifestJournalName = "manifest.journal";

// manifest.json of the data folder with the journal beside it folded in: its entries follow
// the manifest's, so of two entries with one name the journal's counts.
Result<GameManifest> readLocalManifest(const std::string& dataPath);
// The same as a listing whose names point into the text read.
Result<ManifestListing> readLocalListing(const std::string& dataPath);
// Appends the whole records of a journal's text to the manifest's entries; reading stops at the
// first line that is torn or unreadable.
void foldJournal(GameManifest& manifest, std::string_view journal);
void foldJournal(ManifestListing& listing, std::string_view journal);

// The journal an update appends to; appends may come from two threads.
class ManifestJournal {
 public:
  // Starts an empty journal in the data folder (the manifest beside it holds all before it).
  Result<void> open(const std::string& dataPath);
  bool isOpen() const;
  // One write of one line; it is sure to be on the disk after the next sync.
  Result<void> append(const ManifestEntry& entry);
  Result<void> append(const GameAsset& a) { return append(viewOf(a)); }
  Result<void> sync();
  // Closes the journal and removes the one in the data folder, once a whole manifest holds
  // what it recorded.
  void remove(const std::string& dataPath);

 private:
  mutable std::mutex mu_;
  std::optional<file::File> file_;
};

}  // namespace vm
