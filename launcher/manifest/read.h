#pragma once
// Reading manifests, the one way in: a stream fed the text as it arrives (a remote manifest)
// and a file read through one (the local manifest). Text in the compact form that manifests are
// written in is read a unit at a time and only its names are kept, packed; any other text is
// gathered and read whole by the strict reader at the end, from where the compact form ended.
// Either way the outcome, entries or error, depends on the bytes alone, not on their pieces,
// and the listing says which reader read it.
#include <cstdint>
#include <memory>
#include <string>
#include <string_view>

#include "launcher/base/result.h"
#include "launcher/manifest/listing.h"

namespace vm {

namespace compact {
class Reader;
}

class ManifestStream {
 public:
  // `sizeHint`, the text's expected size when known, reserves room for its entries.
  explicit ManifestStream(uint64_t sizeHint = 0);
  ~ManifestStream();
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
  std::unique_ptr<compact::Reader> reader_;  // the compact scan stays behind this header
  std::string unit_;  // the start of a unit the pieces so far left unfinished
  bool gathering_ = false;
  std::string whole_;  // the whole text, once gathered
};

// The manifest.json a journal extends, by the CRC-32 and the size of its bytes.
struct ManifestIdentity {
  uint32_t ManifestCRC = 0;
  int64_t ManifestSize = 0;
  void add(std::string_view piece);  // the next bytes of the file
  bool operator==(const ManifestIdentity&) const = default;
};

// A manifest file read a piece at a time through a stream; `bytes`, when given, receives the
// CRC-32 and the size of what was read.
Result<ManifestListing> readManifestFile(const std::string& path,
                                         ManifestIdentity* bytes = nullptr);

}  // namespace vm
