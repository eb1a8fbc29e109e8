#pragma once
// A manifest read as its bytes arrive, so a large one is never held whole: text in the compact
// form is read a unit at a time and only its names are kept, packed; any other text is gathered
// and read whole by the full reader at the end. Either way the outcome, entries or error, is
// readManifestListing's for the same bytes.
#include <cstdint>
#include <string>
#include <string_view>

#include "launcher/app/manifest_compact.h"
#include "launcher/app/manifest_listing.h"
#include "launcher/base/result.h"

namespace vm {

class ManifestStream {
 public:
  // `sizeHint`, the text's expected size when known, reserves room for its entries.
  explicit ManifestStream(uint64_t sizeHint = 0);
  ManifestStream(const ManifestStream&) = delete;
  ManifestStream& operator=(const ManifestStream&) = delete;

  // Takes the next piece of the text; refuses text past kMaxManifestBytes.
  Result<void> feed(std::string_view piece);
  // Reads what is left; the stream is spent after it.
  Result<ManifestListing> finish();

 private:
  // The text leaves the compact form: what was read is made again, then `untaken` follows.
  void gather(std::string_view untaken, std::string_view rest = {});

  uint64_t sizeHint_;
  uint64_t total_ = 0;
  ManifestListing listing_;
  CompactManifest fields_;
  CompactManifestReader reader_;
  std::string unit_;  // the start of a unit the pieces so far left unfinished
  bool gathering_ = false;
  std::string whole_;  // the whole text, once gathered
};

// A manifest file read a piece at a time through a stream; `bytes`, when given, receives the
// CRC-32 and the size of what was read.
struct ManifestIdentity;
Result<ManifestListing> readManifestFile(const std::string& path,
                                         ManifestIdentity* bytes = nullptr);

}  // namespace vm
