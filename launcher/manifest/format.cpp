/*
 * Writes manifest and journal text by appending key tokens and values to a string. writeManifest
 * builds on appendEntry and hands the text on in pieces, so a long list need not sit in memory
 * whole; `out` gets the pieces in order, and its first error ends the writing.
 */
#include "launcher/manifest/format.h"

#include <charconv>

#include "launcher/base/json.h"
#include "launcher/manifest/keys.h"

namespace vm {

namespace {

constexpr size_t kManifestPiece = size_t(1) << 20;

template <class Int>
void appendNumber(std::string& out, Int n) {
  // Room for the longest 64-bit value, "-9223372036854775808" with 20 characters; to_chars adds no
  // terminator.
  char digits[24];
  const auto end = std::to_chars(digits, digits + sizeof digits, n).ptr;
  out.append(digits, end);
}

}  // namespace

void appendEntry(std::string& out, const ManifestEntry& entry) {
  namespace key = manifest_key;
  out += key::kNameToken;
  json::appendString(out, entry.Name);
  out += key::kCrcToken;
  appendNumber(out, entry.CRC);
  out += key::kSizeToken;
  appendNumber(out, entry.SizeInBytes);
  out += key::kFastVerifyToken;
  appendNumber(out, entry.FastVerify);
  out += '}';
}

void appendJournalHead(std::string& out, uint32_t manifestCrc, int64_t manifestSize) {
  out += manifest_key::kManifestCrcToken;
  appendNumber(out, manifestCrc);
  out += manifest_key::kManifestSizeToken;
  appendNumber(out, manifestSize);
  out += '}';
}

Result<void> writeManifest(std::string_view version, std::string_view pathOffset, size_t count,
                           const std::function<ManifestEntry(size_t)>& entry,
                           const std::function<Result<void>(std::string_view)>& out) {
  std::string piece;
  piece.reserve(kManifestPiece + 4096);
  piece += manifest_key::kVersionToken;
  json::appendString(piece, version);
  piece += manifest_key::kPathOffsetToken;
  json::appendString(piece, pathOffset);
  piece += manifest_key::kPaksToken;
  piece += '[';
  for (size_t i = 0; i < count; ++i) {
    if (i) piece += ',';
    appendEntry(piece, entry(i));
    // Checked after a whole entry, so a piece may run past 1 MiB; the extra 4096 bytes reserved
    // take a usual overrun without reallocating.
    if (piece.size() >= kManifestPiece) {
      if (auto r = out(piece); !r) return r;
      piece.clear();
    }
  }
  piece += "]}";
  return out(piece);
}

}  // namespace vm
