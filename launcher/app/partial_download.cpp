/*
 * Lets an interrupted download go on from the bytes already on disk. PartialRecord remembers, in
 * memory and in a small text file, which entry each download was for and the validator its server
 * gave; begin() adds a record, end() drops it, and offer() pairs one with the file found on disk.
 * The free functions then ask for the missing range, check that the answer continues exactly those
 * bytes, and compute the CRC of the front part. A mutex guards the records and their rewriting.
 */
#include "launcher/app/partial_download.h"

#include <algorithm>
#include <charconv>
#include <memory>
#include <string_view>
#include <vector>

#include "launcher/base/crc32.h"
#include "launcher/base/path.h"

namespace vm {

namespace {

// Four lines a file (name, size, CRC-32, validator), then "end", so a torn write reads as no
// record. Entry names hold no control characters and header values no line ends.
constexpr size_t kLinesPerRecord = 4;

template <class T>
bool parseNumber(std::string_view text, T& out) {
  // The whole text must be a number that fits the type: "", "12a" and, for a 32-bit CRC,
  // "4294967296" all fail.
  const auto [end, ec] = std::from_chars(text.data(), text.data() + text.size(), out);
  return ec == std::errc() && end == text.data() + text.size();
}

std::optional<std::vector<std::string_view>> lines(std::string_view text) {
  std::vector<std::string_view> out;
  while (!text.empty()) {
    const size_t nl = text.find('\n');
    // Text not ending in a newline was cut off, so the whole of it is refused. The views returned
    // point into the caller's text.
    if (nl == std::string_view::npos) return std::nullopt;
    out.push_back(text.substr(0, nl));
    text.remove_prefix(nl + 1);
  }
  return out;
}

}  // namespace

// The capacity is at least 1, since with 0 begin() would erase from an empty list.
PartialRecord::PartialRecord(std::string dataPath, size_t capacity)
    : path_(path::join(dataPath, kPartialRecordName)), capacity_(std::max<size_t>(capacity, 1)) {
  auto text = file::readWhole(path_, 1 << 20);
  if (!text) return;
  auto parts = lines(*text);
  // Two records make nine lines: eight, a multiple of four, and "end".
  if (!parts || parts->empty() || parts->back() != "end" ||
      (parts->size() - 1) % kLinesPerRecord != 0)
    return;
  for (size_t at = 0; at + 1 < parts->size(); at += kLinesPerRecord) {
    Named named{std::string((*parts)[at]), 0, 0, std::string((*parts)[at + 3])};
    // A bad record ends the loading, but those before it stay.
    if (!parseNumber((*parts)[at + 1], named.size) || !parseNumber((*parts)[at + 2], named.crc) ||
        named.name.empty() || named.validator.empty())
      return;
    recorded_.push_back(std::move(named));
  }
}

std::optional<PartialFile> PartialRecord::offer(const ManifestEntry& entry,
                                                const std::string& path) const {
  std::string validator;
  {
    // Held only while the validator is copied, so the file is looked at without blocking other
    // threads.
    std::lock_guard lock(mu_);
    for (const auto& r : recorded_)
      if (names(r, entry)) validator = r.validator;
  }
  if (validator.empty()) return std::nullopt;
  // Only a regular file that is partly there can be continued: for an entry of 100 bytes, one of 1
  // to 99 bytes.
  auto status = file::linkStatus(path);
  if (!status || status->kind != file::Kind::Regular || status->size == 0 ||
      status->size >= static_cast<uint64_t>(entry.SizeInBytes))
    return std::nullopt;
  return PartialFile{status->size, std::move(validator)};
}

void PartialRecord::begin(const ManifestEntry& entry, const std::optional<std::string>& validator) {
  std::lock_guard lock(mu_);
  if (!validator || entry.SizeInBytes < kMinResumeBytes) {
    // A download that cannot be resumed, or is too small to be worth it, must also forget an older
    // record of that name. The disk is written only if there was one.
    if (drop(entry.Name)) store();
    return;
  }
  // A resumed download finds its own record here and costs no write.
  for (const auto& r : recorded_)
    if (names(r, entry) && r.validator == *validator) return;
  (void)drop(entry.Name);
  // New records go to the end, so the first is the oldest: with room for two, A and B become B and
  // C.
  if (recorded_.size() >= capacity_) recorded_.erase(recorded_.begin());
  recorded_.push_back({std::string(entry.Name), entry.SizeInBytes, entry.CRC, *validator});
  store();
}

void PartialRecord::end(const ManifestEntry& entry) {
  std::lock_guard lock(mu_);
  if (drop(entry.Name)) store();
}

// The caller holds mu_. The answer tells whether anything changed, so that an unchanged list is
// not stored again.
bool PartialRecord::drop(std::string_view name) {
  const size_t before = recorded_.size();
  std::erase_if(recorded_, [&](const Named& r) { return r.name == name; });
  return recorded_.size() != before;
}

void PartialRecord::store() {
  if (recorded_.empty()) {
    (void)file::removeFile(path_);
    return;
  }
  std::string text;
  for (const auto& r : recorded_) {
    text.append(r.name).append("\n");
    text.append(std::to_string(r.size)).append("\n");
    text.append(std::to_string(r.crc)).append("\n");
    text.append(r.validator).append("\n");
  }
  text.append("end\n");
  // A plain write, not flushed: a killed process keeps it, and a torn one reads as none.
  auto written = file::openWrite(path_, file::Create::Truncate);
  if (!written || !written->writeAll(text)) {
    // Memory is emptied along with the file, so both agree that nothing can be resumed.
    recorded_.clear();
    (void)file::removeFile(path_);
  }
}

std::optional<std::string> validatorOf(const http::Response& response) {
  // A weak ETag may not guard a range.
  if (auto etag = response.header("ETag"); etag && !etag->empty() && !etag->starts_with("W/"))
    return etag;
  if (auto modified = response.header("Last-Modified"); modified && !modified->empty())
    return modified;
  return std::nullopt;
}

void askForRest(http::Request& request, const PartialFile& partial) {
  // Offsets count from 0, so with 1000 bytes present the first missing one is 1000: "bytes=1000-".
  // If the validator no longer fits, If-Range makes the server send the whole file with status
  // 200, which continuesPartial refuses.
  request.headers.emplace_back("Range", "bytes=" + std::to_string(partial.have) + "-");
  request.headers.emplace_back("If-Range", partial.validator);
}

bool continuesPartial(const http::Response& response, const PartialFile& partial, int64_t size) {
  if (response.status() != 206) return false;
  // The last offset is inclusive: 1000 of 5000 bytes present needs "bytes 1000-4999/5000". Another
  // start or total would join bytes that do not belong together.
  const std::string expected = "bytes " + std::to_string(partial.have) + "-" +
                               std::to_string(size - 1) + "/" + std::to_string(size);
  if (response.header("Content-Range") != expected) return false;
  // A server that answers a range of another version than If-Range named is not believed.
  const auto validator = validatorOf(response);
  return !validator || *validator == partial.validator;
}

// Reads from the file's current position and leaves it just after the front part. The result can
// seed crc32Update for the bytes that follow.
Result<uint32_t> crcOfFront(file::File& file, uint64_t have) {
  constexpr size_t kPiece = 1 << 20;
  auto buffer = std::make_unique<char[]>(kPiece);
  uint32_t crc = 0;
  uint64_t left = have;
  while (left > 0) {
    auto n = file.read(buffer.get(), static_cast<size_t>(std::min<uint64_t>(left, kPiece)));
    if (!n) return n.error();
    // A read of nothing means the file ended early; without this check the loop would never
    // finish, as left would stop shrinking.
    if (*n == 0) return makeError("shorter than " + std::to_string(have) + " bytes");
    crc = crc32Update(crc, buffer.get(), *n);
    left -= *n;
  }
  return crc;
}

}  // namespace vm
