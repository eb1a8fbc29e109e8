#include "launcher/app/partial_download.h"

#include <charconv>
#include <memory>
#include <string_view>
#include <vector>

#include "launcher/base/crc32.h"
#include "launcher/base/path.h"

namespace vm {

namespace {

// Four lines (name, size, CRC-32, validator) and "end", so a torn write reads as no record.
// Entry names hold no control characters and header values no line ends.
std::string encode(std::string_view name, int64_t size, uint32_t crc, std::string_view validator) {
  std::string text;
  text.append(name).append("\n");
  text.append(std::to_string(size)).append("\n");
  text.append(std::to_string(crc)).append("\n");
  text.append(validator).append("\nend\n");
  return text;
}

template <class T>
bool parseNumber(std::string_view text, T& out) {
  const auto [end, ec] = std::from_chars(text.data(), text.data() + text.size(), out);
  return ec == std::errc() && end == text.data() + text.size();
}

std::optional<std::vector<std::string_view>> lines(std::string_view text) {
  std::vector<std::string_view> out;
  while (!text.empty()) {
    const size_t nl = text.find('\n');
    if (nl == std::string_view::npos) return std::nullopt;
    out.push_back(text.substr(0, nl));
    text.remove_prefix(nl + 1);
  }
  return out;
}

}  // namespace

PartialRecord::PartialRecord(std::string dataPath)
    : path_(path::join(dataPath, kPartialRecordName)) {
  auto text = file::readWhole(path_, 64 << 10);
  if (!text) return;
  auto parts = lines(*text);
  if (!parts || parts->size() != 5 || (*parts)[4] != "end") return;
  Named named{std::string((*parts)[0]), 0, 0, std::string((*parts)[3])};
  if (!parseNumber((*parts)[1], named.size) || !parseNumber((*parts)[2], named.crc)) return;
  if (named.name.empty() || named.validator.empty()) return;
  recorded_ = std::move(named);
}

std::optional<PartialFile> PartialRecord::offer(const ManifestEntry& entry,
                                                const std::string& path) const {
  if (!recorded_ || !names(*recorded_, entry)) return std::nullopt;
  auto status = file::linkStatus(path);
  if (!status || status->kind != file::Kind::Regular || status->size == 0 ||
      status->size >= static_cast<uint64_t>(entry.SizeInBytes))
    return std::nullopt;
  return PartialFile{status->size, recorded_->validator};
}

void PartialRecord::begin(const ManifestEntry& entry, const std::optional<std::string>& validator) {
  if (!validator || entry.SizeInBytes < kMinResumeBytes) {
    if (recorded_ && !names(*recorded_, entry)) return;  // that file's bytes may still go on
    remove();
    return;
  }
  if (recorded_ && names(*recorded_, entry) && recorded_->validator == *validator) return;
  // A plain write, not flushed: a killed process keeps it, and a torn one reads as none.
  auto written = file::openWrite(path_, file::Create::Truncate);
  if (!written ||
      !written->writeAll(encode(entry.Name, entry.SizeInBytes, entry.CRC, *validator))) {
    remove();
    return;
  }
  recorded_ = Named{std::string(entry.Name), entry.SizeInBytes, entry.CRC, *validator};
}

void PartialRecord::end(const ManifestEntry& entry) {
  if (recorded_ && names(*recorded_, entry)) remove();
}

void PartialRecord::remove() {
  if (!recorded_) return;
  (void)file::removeFile(path_);
  recorded_.reset();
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
  request.headers.emplace_back("Range", "bytes=" + std::to_string(partial.have) + "-");
  request.headers.emplace_back("If-Range", partial.validator);
}

bool continuesPartial(const http::Response& response, const PartialFile& partial, int64_t size) {
  if (response.status() != 206) return false;
  const std::string expected = "bytes " + std::to_string(partial.have) + "-" +
                               std::to_string(size - 1) + "/" + std::to_string(size);
  if (response.header("Content-Range") != expected) return false;
  // A server that answers a range of another version than If-Range named is not believed.
  const auto validator = validatorOf(response);
  return !validator || *validator == partial.validator;
}

Result<uint32_t> crcOfFront(file::File& file, uint64_t have) {
  constexpr size_t kPiece = 1 << 20;
  auto buffer = std::make_unique<char[]>(kPiece);
  uint32_t crc = 0;
  uint64_t left = have;
  while (left > 0) {
    auto n = file.read(buffer.get(), static_cast<size_t>(std::min<uint64_t>(left, kPiece)));
    if (!n) return n.error();
    if (*n == 0) return makeError("shorter than " + std::to_string(have) + " bytes");
    crc = crc32Update(crc, buffer.get(), *n);
    left -= *n;
  }
  return crc;
}

}  // namespace vm
