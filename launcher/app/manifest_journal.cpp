/*
 * Replays the update journal over the local manifest and writes that journal. Reading loads the
 * manifest first, then adds journal records after its entries; writing goes through one optional
 * file that a mutex guards, so open must succeed before append can.
 */
#include "launcher/app/manifest_journal.h"

#include "launcher/app/manifest_stream.h"
#include "launcher/base/json.h"
#include "launcher/base/path.h"

namespace vm {

namespace {

template <class Add>
void foldRecords(std::string_view journal, Add&& add) {
  for (;;) {
    const size_t end = journal.find('\n');
    // A record counts only once its newline is there: of "A\nB", A is parsed and B dropped.
    if (end == std::string_view::npos) return;  // empty, or a last record cut off
    GameAsset entry;
    // Journal names bypass the manifest reader's name check, so they are checked here; records
    // before a bad one stay added.
    if (!json::readInto(journal.substr(0, end), entry, json::Mode::Strict) ||
        !isSafeEntryName(entry.Name))
      return;
    add(std::move(entry));
    journal.remove_prefix(end + 1);
  }
}

}  // namespace

void foldJournal(GameManifest& manifest, std::string_view journal) {
  foldRecords(journal, [&](GameAsset&& entry) { manifest.Paks.push_back(std::move(entry)); });
}

void foldJournal(ManifestListing& listing, std::string_view journal) {
  // add copies the name, since both the entry and the journal text are gone before the listing is.
  foldRecords(journal, [&](GameAsset&& entry) { listing.add(entry); });
}

Result<ManifestListing> readLocalListing(const std::string& dataPath) {
  auto listing = readManifestFile(path::join(dataPath, kLocalManifestName));
  if (!listing) return listing;
  // A journal that cannot be read is no error; the manifest then stands alone.
  if (auto journal = file::readWhole(path::join(dataPath, kManifestJournalName), kMaxManifestBytes))
    foldJournal(*listing, *journal);
  return listing;
}

Result<GameManifest> readLocalManifest(const std::string& dataPath) {
  auto listing = readLocalListing(dataPath);
  if (!listing) return listing.error();
  return listing->toManifest();
}

Result<void> ManifestJournal::open(const std::string& dataPath) {
  std::lock_guard lock(mu_);
  // Dropped first, so after a failed open append reports an error instead of writing to the
  // earlier file.
  file_.reset();
  auto f =
      file::openWrite(path::join(dataPath, kManifestJournalName), file::Create::TruncateNoLink);
  if (!f) return f.error();
  file_ = std::move(*f);
  return {};
}

bool ManifestJournal::isOpen() const {
  std::lock_guard lock(mu_);
  return file_.has_value();
}

Result<void> ManifestJournal::append(const ManifestEntry& entry) {
  // Built outside the lock, newline included, so the lock covers just the write and lines from two
  // threads cannot mix.
  const std::string line = json::write(entry) + "\n";
  std::lock_guard lock(mu_);
  if (!file_) return makeError("no journal open");
  return file_->writeAll(line);
}

Result<void> ManifestJournal::sync() {
  std::lock_guard lock(mu_);
  // Unlike append, having no journal open counts as success here.
  if (!file_) return {};
  return file_->flush();
}

void ManifestJournal::remove(const std::string& dataPath) {
  std::lock_guard lock(mu_);
  file_.reset();
  (void)file::removeFile(path::join(dataPath, kManifestJournalName));
}

}  // namespace vm
