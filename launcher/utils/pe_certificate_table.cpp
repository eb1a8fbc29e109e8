/*
 * Walks from the MZ header to the PE header, then to the data directory entry that locates the
 * certificate table, and returns the first entry's content. Every block is fetched whole by
 * readExact before le32 or le16 index into it, since those two check no bounds. Each size or count
 * taken from the file is therefore tested before it is used to allocate or to index.
 */
#include "launcher/utils/pe_certificate_table.h"

namespace vm::pe {

namespace {

// A read may return fewer bytes than asked, so it repeats from where the last one stopped; zero
// bytes before `size` is reached is an error.
Result<std::string> readExact(const file::File& in, uint64_t offset, size_t size) {
  std::string out(size, '\0');
  size_t done = 0;
  while (done < size) {
    auto n = in.readAt(out.data() + done, size - done, offset + done);
    if (!n) return n.error();
    if (*n == 0) return makeError("not a signed executable: the file ends early");
    done += *n;
  }
  return out;
}

// The format is little-endian whatever the machine reading it.
uint32_t le32(const std::string& bytes, size_t at) {
  uint32_t v = 0;
  // Runs from the highest byte down. The cast stops a byte of 0x80 or more from being
  // sign-extended over the others.
  for (size_t i = 4; i-- > 0;) v = v << 8 | static_cast<unsigned char>(bytes[at + i]);
  return v;
}

uint16_t le16(const std::string& bytes, size_t at) {
  return static_cast<uint16_t>(static_cast<unsigned char>(bytes[at]) |
                               static_cast<unsigned char>(bytes[at + 1]) << 8);
}

constexpr uint16_t kPe32 = 0x10b, kPe32Plus = 0x20b;
constexpr size_t kSecurityDirectory = 4;
constexpr uint16_t kPkcsSignedData = 2;  // WIN_CERT_TYPE_PKCS_SIGNED_DATA

}  // namespace

Result<std::string> readSignatureBlob(const file::File& in) {
  auto dos = readExact(in, 0, 64);
  if (!dos) return dos.error();
  if (dos->compare(0, 2, "MZ") != 0) return makeError("not an executable");
  const uint32_t peOffset = le32(*dos, 0x3c);
  // The PE signature, the file header (20 bytes) and the optional header up to its directories.
  auto pe = readExact(in, peOffset, 4 + 20 + 112 + 16 * 8);
  if (!pe) return makeError("not an executable: " + pe.error().message);
  if (pe->compare(0, 4, std::string("PE\0\0", 4)) != 0) return makeError("not an executable");
  const size_t optional = 24;
  const uint16_t magic = le16(*pe, optional);
  if (magic != kPe32 && magic != kPe32Plus) return makeError("not an executable");
  const size_t countAt = optional + (magic == kPe32 ? 92 : 108);
  const size_t directories = optional + (magic == kPe32 ? 96 : 112);
  // Index 4 exists only when the count is at least 5.
  if (le32(*pe, countAt) <= kSecurityDirectory) return makeError("no signature");
  // The certificate table's entry holds a file offset, not an address.
  const uint32_t tableOffset = le32(*pe, directories + kSecurityDirectory * 8);
  const uint32_t tableSize = le32(*pe, directories + kSecurityDirectory * 8 + 4);
  if (tableOffset == 0 || tableSize == 0) return makeError("no signature");
  // Checked before the read, as readExact allocates the full size at once; the minimum of 8 covers
  // the header fields read below.
  if (tableSize < 8 || tableSize > kMaxSignatureSize) return makeError("malformed signature table");
  auto table = readExact(in, tableOffset, tableSize);
  if (!table) return makeError("malformed signature table: " + table.error().message);
  const uint32_t length = le32(*table, 0);
  const uint16_t type = le16(*table, 6);
  if (length < 8 || length > tableSize) return makeError("malformed signature table");
  if (type != kPkcsSignedData) return makeError("the signature is no PKCS #7 signed data");
  // Entries are 8-byte aligned; a second entry (not padding) is a second signature.
  const uint64_t next = (static_cast<uint64_t>(length) + 7) / 8 * 8;
  // A length of 1001 puts `next` at 1008. The bound keeps le32 inside the table, and a zero there
  // is taken as padding.
  if (next + 8 <= tableSize && le32(*table, next) != 0) return makeError("more than one signature");
  // `length` counts the 8-byte header too, so a length of 1001 yields 993 bytes, without the
  // padding.
  return table->substr(8, length - 8);
}

}  // namespace vm::pe
