/*
 * Ties a journal of later entries to one exact manifest.json through the CRC-32 and size of its
 * bytes, which make up the journal's first line. Reading measures the manifest while streaming it,
 * then folds in the journal's lines, or deletes the journal when its head does not match. Writing
 * starts with remove(), which notes the identity of the manifest just written; open() refuses to
 * start without it, and append() needs the file that open() leaves. One mutex guards that file and
 * the noted identity.
 */
#include "launcher/app/manifest_journal.h"

#include "launcher/app/manifest_stream.h"
#include "launcher/base/crc32.h"
#include "launcher/base/json.h"
#include "launcher/base/path.h"

namespace vm {

namespace {

// The journal's records when its first line names the manifest's bytes; none otherwise.
template <class Add>
bool foldRecords(const ManifestIdentity& manifestBytes, std::string_view journal, Add&& add) {
  const size_t headEnd = journal.find('\n');
  // A head cut off before its newline gets the same answer as a head for other bytes, so
  // readLocalListing drops the journal.
  if (headEnd == std::string_view::npos) return false;
  // A size no file has: a first line without the keys names no manifest.
  ManifestIdentity head{0, -1};
  if (!json::readInto(journal.substr(0, headEnd), head, json::Mode::Strict) ||
      !(head == manifestBytes))
    return false;
  journal.remove_prefix(headEnd + 1);
  // Once the head matches, the answer stays true: a bad line only ends the fold. With good A,
  // unreadable B and good C, only A is added.
  for (;;) {
    const size_t end = journal.find('\n');
    if (end == std::string_view::npos) return true;  // empty, or a last record cut off
    GameAsset entry;
    if (!json::readInto(journal.substr(0, end), entry, json::Mode::Strict) ||
        !isSafeEntryName(entry.Name))
      return true;
    add(std::move(entry));
    journal.remove_prefix(end + 1);
  }
}

}  // namespace

void ManifestIdentity::add(std::string_view piece) {
  ManifestCRC = crc32Update(ManifestCRC, piece.data(), piece.size());
  ManifestSize += static_cast<int64_t>(piece.size());
}

std::string journalHead(const ManifestIdentity& manifestBytes) {
  return json::write(manifestBytes) + "\n";
}

bool foldJournal(GameManifest& manifest, const ManifestIdentity& manifestBytes,
                 std::string_view journal) {
  return foldRecords(manifestBytes, journal,
                     [&](GameAsset&& entry) { manifest.Paks.push_back(std::move(entry)); });
}

bool foldJournal(ManifestListing& listing, const ManifestIdentity& manifestBytes,
                 std::string_view journal) {
  return foldRecords(manifestBytes, journal, [&](GameAsset&& entry) { listing.add(entry); });
}

Result<ManifestListing> readLocalListing(const std::string& dataPath, bool* journalDropped) {
  if (journalDropped) *journalDropped = false;
  ManifestIdentity bytes;
  auto listing = readManifestFile(DataFolder(dataPath).manifest(), &bytes);
  // An unreadable manifest returns before the journal is touched, so the journal stays on disk.
  if (!listing) return listing;
  const std::string journalPath = DataFolder(dataPath).journal();
  if (auto journal = file::readWhole(journalPath, kMaxManifestBytes);
      journal && !foldJournal(*listing, bytes, *journal)) {
    // It extends another manifest: its records describe files this one never listed.
    (void)file::removeFile(journalPath);
    if (journalDropped) *journalDropped = true;
  }
  return listing;
}

Result<GameManifest> readLocalManifest(const std::string& dataPath, bool* journalDropped) {
  auto listing = readLocalListing(dataPath, journalDropped);
  if (!listing) return listing.error();
  return listing->toManifest();
}

Result<void> ManifestJournal::open(const std::string& dataPath) {
  std::lock_guard lock(mu_);
  file_.reset();
  if (!written_ || written_->first != dataPath)
    return makeError("no manifest written in " + dataPath + " for a journal to extend");
  auto f = file::openWrite(DataFolder(dataPath).journal(), file::Create::TruncateNoLink);
  if (!f) return f.error();
  if (auto r = f->writeAll(journalHead(written_->second)); !r) return r;
  // Set only after the head is written, so append() can never add lines to a file without one. A
  // failed open leaves no journal open.
  file_ = std::move(*f);
  return {};
}

bool ManifestJournal::isOpen() const {
  std::lock_guard lock(mu_);
  return file_.has_value();
}

Result<void> ManifestJournal::append(const ManifestEntry& entry) {
  // Encoded before locking, so two threads wait for each other only during the write, which the
  // lock keeps from mixing lines.
  const std::string line = json::write(entry) + "\n";
  std::lock_guard lock(mu_);
  if (!file_) return makeError("no journal open");
  return file_->writeAll(line);
}

Result<void> ManifestJournal::sync() {
  std::lock_guard lock(mu_);
  // Having no journal is success here, though append() reports it as an error.
  if (!file_) return {};
  return file_->flush();
}

void ManifestJournal::remove(const std::string& dataPath, const ManifestIdentity& written) {
  std::lock_guard lock(mu_);
  file_.reset();
  written_.emplace(dataPath, written);
  (void)file::removeFile(DataFolder(dataPath).journal());
}

}  // namespace vm
