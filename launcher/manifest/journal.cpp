#include "launcher/manifest/journal.h"

#include "launcher/manifest/compact_scan.h"
#include "launcher/manifest/data_folder.h"
#include "launcher/manifest/format.h"
#include "launcher/manifest/strict_reader.h"

namespace vm {

namespace {

// A line is read as the manifest's entries are: by the compact scan when it is in the form
// written here, else by the strict reader.
bool readHead(std::string_view line, ManifestIdentity& out) {
  return compact::readJournalHead(line, out.ManifestCRC, out.ManifestSize) ||
         strict::readJournalHead(line, out.ManifestCRC, out.ManifestSize);
}

bool readEntry(std::string_view line, ManifestEntry& out, ManifestListing& names) {
  if (compact::readEntryLine(line, out)) {
    out.Name = names.keep(out.Name);
    return true;
  }
  return strict::readEntryLine(line, out, names);
}

// Appends the journal's records to the listing when its first line names the manifest's bytes,
// and answers whether it did; reading stops at the first record that is torn or unreadable.
bool foldJournal(ManifestListing& listing, const ManifestIdentity& manifestBytes,
                 std::string_view journal) {
  const size_t headEnd = journal.find('\n');
  if (headEnd == std::string_view::npos) return false;
  ManifestIdentity head;
  if (!readHead(journal.substr(0, headEnd), head) || !(head == manifestBytes)) return false;
  journal.remove_prefix(headEnd + 1);
  for (;;) {
    const size_t end = journal.find('\n');
    if (end == std::string_view::npos) return true;  // empty, or a last record cut off
    ManifestEntry entry;
    if (!readEntry(journal.substr(0, end), entry, listing) || !isSafeEntryName(entry.Name))
      return true;
    listing.Paks.push_back(entry);
    journal.remove_prefix(end + 1);
  }
}

}  // namespace

std::string journalHead(const ManifestIdentity& manifestBytes) {
  std::string line;
  appendJournalHead(line, manifestBytes.ManifestCRC, manifestBytes.ManifestSize);
  return line + "\n";
}

Result<ManifestListing> readLocalListing(const std::string& dataPath, bool* journalDropped) {
  if (journalDropped) *journalDropped = false;
  ManifestIdentity bytes;
  auto listing = readManifestFile(DataFolder(dataPath).manifest(), &bytes);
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

Result<void> ManifestJournal::open(const std::string& dataPath) {
  std::lock_guard lock(mu_);
  file_.reset();
  if (!written_ || written_->first != dataPath)
    return makeError("no manifest written in " + dataPath + " for a journal to extend");
  auto f = file::openWrite(DataFolder(dataPath).journal(), file::Create::TruncateNoLink);
  if (!f) return f.error();
  if (auto r = f->writeAll(journalHead(written_->second)); !r) return r;
  file_ = std::move(*f);
  return {};
}

bool ManifestJournal::isOpen() const {
  std::lock_guard lock(mu_);
  return file_.has_value();
}

Result<void> ManifestJournal::append(const ManifestEntry& entry) {
  std::string line;
  appendEntry(line, entry);
  line += '\n';
  std::lock_guard lock(mu_);
  if (!file_) return makeError("no journal open");
  return file_->writeAll(line);
}

Result<void> ManifestJournal::sync() {
  std::lock_guard lock(mu_);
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
