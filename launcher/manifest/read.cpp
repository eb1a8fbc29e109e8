#include "launcher/manifest/read.h"

#include <simdjson.h>

#include <algorithm>
#include <memory>

#include "launcher/base/crc32.h"
#include "launcher/base/file.h"
#include "launcher/base/text.h"
#include "launcher/manifest/compact_scan.h"
#include "launcher/manifest/strict_reader.h"

namespace vm {

namespace {

// An unfinished unit is completed from the next piece a little at a time, so the bulk of a
// piece is read where it stands rather than copied behind the unit.
constexpr size_t kUnitStep = 4096;
// A unit longer than this (a name of a megabyte) is left to the strict reader, so no unit is
// scanned again and again as its pieces arrive.
constexpr size_t kMaxUnit = size_t(1) << 20;
constexpr size_t kFilePiece = size_t(256) << 10;
// The strict reader's look-ahead room after the gathered text.
constexpr size_t kReaderRoom = simdjson::SIMDJSON_PADDING;

// Text that left the compact form, read whole by the strict reader.
Result<ManifestListing> readStrict(std::string text) {
  // Invalid UTF-8 can only stand inside strings of otherwise valid JSON; read it as U+FFFD.
  if (!simdjson::validate_utf8(text.data(), text.size())) text = text::sanitizeUTF8(text);
  if (text.capacity() - text.size() < kReaderRoom) text.reserve(text.size() + kReaderRoom);
  ManifestListing listing;
  listing.holdText(std::move(text));
  const std::string& held = listing.text();
  if (auto r = strict::readManifest(held, held.capacity(), listing); !r) return r.error();
  return listing;
}

}  // namespace

ManifestStream::ManifestStream(uint64_t sizeHint)
    : sizeHint_(std::min<uint64_t>(sizeHint, kMaxManifestBytes)),
      reader_(std::make_unique<compact::Reader>(
          listing_, static_cast<size_t>(sizeHint_ / kTypicalEntryBytes))) {}

ManifestStream::~ManifestStream() = default;

void ManifestStream::gather(std::string_view untaken, std::string_view rest) {
  gathering_ = true;
  std::string whole;
  whole.reserve(std::max<uint64_t>(sizeHint_, total_) + kReaderRoom);
  reader_->appendTaken(whole);
  whole.append(untaken).append(rest);
  whole_ = std::move(whole);
  unit_ = {};
  listing_ = ManifestListing{};
}

Result<void> ManifestStream::feed(std::string_view piece) {
  total_ += piece.size();
  if (total_ > kMaxManifestBytes) return makeError("manifest too large");
  if (gathering_) {
    whole_.append(piece);
    return {};
  }
  using State = compact::Reader::State;
  while (!unit_.empty() && !piece.empty()) {
    const size_t before = unit_.size();
    const size_t add = std::min(piece.size(), std::max(before, kUnitStep));
    unit_.append(piece.substr(0, add));
    const size_t taken = reader_->read(unit_, false);
    if (reader_->state() == State::Other) {
      gather(std::string_view(unit_).substr(taken), piece.substr(add));
      return {};
    }
    if (taken == 0) {
      piece.remove_prefix(add);
      if (unit_.size() > kMaxUnit) {
        gather(unit_, piece);
        return {};
      }
      continue;
    }
    // The unit ended within the bytes added: the rest is read from the piece itself.
    piece.remove_prefix(taken - before);
    unit_.clear();
  }
  if (piece.empty()) return {};
  const size_t taken = reader_->read(piece, false);
  if (reader_->state() == State::Other) {
    gather(piece.substr(taken));
    return {};
  }
  unit_.assign(piece.substr(taken));
  return {};
}

Result<ManifestListing> ManifestStream::finish() {
  if (!gathering_) {
    const size_t taken = reader_->read(unit_, true);
    if (reader_->state() == compact::Reader::State::Whole) {
      if (auto r = checkEntryNames(listing_.Paks); !r) return r.error();
      listing_.Path = ReadPath::Compact;
      return std::move(listing_);
    }
    gather(std::string_view(unit_).substr(taken));
  }
  return readStrict(std::move(whole_));
}

void ManifestIdentity::add(std::string_view piece) {
  ManifestCRC = crc32Update(ManifestCRC, piece.data(), piece.size());
  ManifestSize += static_cast<int64_t>(piece.size());
}

Result<ManifestListing> readManifestFile(const std::string& path, ManifestIdentity* bytes) {
  auto opened = file::openRead(path);
  if (!opened) return opened.error();
  file::File f = std::move(*opened);
  const auto st = f.status();
  ManifestStream stream(st ? st->size : 0);
  const auto piece = std::make_unique_for_overwrite<char[]>(kFilePiece);
  for (;;) {
    auto n = f.read(piece.get(), kFilePiece);
    if (!n) return n.error();
    if (*n == 0) break;
    if (bytes) bytes->add(std::string_view(piece.get(), *n));
    if (auto r = stream.feed(std::string_view(piece.get(), *n)); !r) return r.error();
  }
  return stream.finish();
}

}  // namespace vm
