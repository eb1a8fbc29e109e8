#pragma once
// A file whose transfer broke off (a stall, a dropped connection, a quit, a killed launcher)
// goes on from the bytes it left: its next try asks for the rest with a Range request guarded
// by If-Range. The record "download.partial" beside the journal says which entry those bytes
// belong to (name, size, CRC-32) and the validator of the answer they came from, so that the
// bytes of another entry, or of another version of the file, are never continued.
#include <cstdint>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "launcher/base/file.h"
#include "launcher/base/result.h"
#include "launcher/manifest/entry.h"
#include "launcher/net/http_client.h"

namespace vm {

inline constexpr const char* kPartialRecordName = "download.partial";

// Bytes of a file that a try may continue.
struct PartialFile {
  uint64_t have = 0;      // bytes at the file's front
  std::string validator;  // the ETag or Last-Modified of the answer they came from
};

// What a try writes into once its answer came: the whole file from its first byte, or the rest
// after the bytes already there.
struct TransferStart {
  std::unique_ptr<http::Response> response;
  file::File target;
  uint64_t offset = 0;  // bytes already in the file
  uint32_t crc = 0;     // their CRC-32
};

// The files in progress of one update: as many as transfers run at once. Safe to use from
// every transfer's thread.
class PartialRecord {
 public:
  // Entries smaller than this are fetched whole: going on would save less than the record's
  // write costs.
  static constexpr int64_t kMinResumeBytes = int64_t(1) << 20;

  // `capacity`: the files in progress at once; past it the oldest record goes.
  PartialRecord(std::string dataPath, size_t capacity);

  // What the file at `path` holds of `entry`, when the record names this entry and the file is
  // shorter than it.
  std::optional<PartialFile> offer(const ManifestEntry& entry, const std::string& path) const;
  // A whole answer for `entry` begins: with a validator (and a size worth it) it is recorded,
  // otherwise a record of that name is dropped.
  void begin(const ManifestEntry& entry, const std::optional<std::string>& validator);
  // The bytes of `entry` are of no further use (verified, or their CRC-32 failed).
  void end(const ManifestEntry& entry);

 private:
  struct Named {
    std::string name;
    int64_t size = 0;
    uint32_t crc = 0;
    std::string validator;
  };
  static bool names(const Named& record, const ManifestEntry& entry) {
    return record.name == entry.Name && record.size == entry.SizeInBytes && record.crc == entry.CRC;
  }
  // Drops the records of `name`; answers whether there was one.
  bool drop(std::string_view name);
  // The whole record again, or none left; with the lock held.
  void store();

  std::string path_;
  size_t capacity_;
  mutable std::mutex mu_;
  std::vector<Named> recorded_;  // oldest first; what the file holds
};

// The answer's validator: a strong ETag, else Last-Modified; none without either.
std::optional<std::string> validatorOf(const http::Response& response);
// Asks for the bytes after `partial`, only while the file is unchanged on the server.
void askForRest(http::Request& request, const PartialFile& partial);
// Whether the answer carries exactly the rest of a file of `size` bytes after `partial`, from
// the same version of it.
bool continuesPartial(const http::Response& response, const PartialFile& partial, int64_t size);
// Reads the first `have` bytes of `file` from its current position, once, for their CRC-32;
// the position is then after them. Fewer bytes than that are an error.
Result<uint32_t> crcOfFront(file::File& file, uint64_t have);

}  // namespace vm
