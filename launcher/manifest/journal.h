#pragma once
// The local manifest between its whole writes: during an update every verified entry is
// appended to "manifest.journal" beside manifest.json as one compact JSON line, so recording a
// file costs one small write instead of a rewrite of the whole manifest, and a process that is
// killed loses no entry it wrote. Reading the local manifest folds a journal left behind into
// it; a torn last line (a crash mid-write) is ignored.
//
// A journal extends one manifest.json: its first line names the CRC-32 and the size of that
// file's bytes. One that names other bytes (a journal already in a folder an installation was
// moved into, or one of an older launcher, which names none) describes another installation and
// is ignored and removed. The manifest's own format stays as it is, so older launchers and the
// compact scan read it as before; they read such a journal's first line as a record they cannot
// use and stop there.
#include <cstdint>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>
#include <utility>

#include "launcher/base/file.h"
#include "launcher/base/result.h"
#include "launcher/manifest/listing.h"
#include "launcher/manifest/read.h"

namespace vm {

// manifest.json of the data folder with the journal beside it folded in: its entries follow
// the manifest's, so of two entries with one name the journal's counts. A journal that extends
// other bytes than the manifest's is removed unread; `journalDropped`, when given, tells.
// Reading stops at the first record that is torn or unreadable.
Result<ManifestListing> readLocalListing(const std::string& dataPath,
                                         bool* journalDropped = nullptr);
// The first line of a journal that extends the manifest of these bytes.
std::string journalHead(const ManifestIdentity& manifestBytes);

// The journal an update appends to; appends may come from two threads.
class ManifestJournal {
 public:
  // Starts a journal in the data folder that extends the manifest written there last (see
  // remove), which holds all before it; without one there is nothing to extend.
  Result<void> open(const std::string& dataPath);
  bool isOpen() const;
  // One write of one line; it is sure to be on the disk after the next sync.
  Result<void> append(const ManifestEntry& entry);
  Result<void> sync();
  // Closes the journal and removes the one in the data folder, once a whole manifest holds
  // what it recorded: `written`, the bytes of that manifest, which the next journal extends.
  void remove(const std::string& dataPath, const ManifestIdentity& written);

 private:
  mutable std::mutex mu_;
  std::optional<file::File> file_;
  std::optional<std::pair<std::string, ManifestIdentity>> written_;  // data folder, manifest
};

}  // namespace vm
