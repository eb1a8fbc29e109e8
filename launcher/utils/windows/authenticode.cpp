#include "launcher/utils/windows/authenticode.h"

#include <cstring>

#include "launcher/base/windows/system_error.h"
#include "launcher/base/windows/utf16.h"

namespace vm::windows {

namespace {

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

uint32_t le32(const std::string& bytes, size_t at) {
  uint32_t v = 0;
  std::memcpy(&v, bytes.data() + at, 4);  // x64 Windows is little-endian
  return v;
}

uint16_t le16(const std::string& bytes, size_t at) {
  uint16_t v = 0;
  std::memcpy(&v, bytes.data() + at, 2);
  return v;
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
  if (le32(*pe, countAt) <= kSecurityDirectory) return makeError("no signature");
  // The certificate table's entry holds a file offset, not an address.
  const uint32_t tableOffset = le32(*pe, directories + kSecurityDirectory * 8);
  const uint32_t tableSize = le32(*pe, directories + kSecurityDirectory * 8 + 4);
  if (tableOffset == 0 || tableSize == 0) return makeError("no signature");
  if (tableSize < 8 || tableSize > kMaxSignatureSize) return makeError("malformed signature table");
  auto table = readExact(in, tableOffset, tableSize);
  if (!table) return makeError("malformed signature table: " + table.error().message);
  const uint32_t length = le32(*table, 0);
  const uint16_t type = le16(*table, 6);
  if (length < 8 || length > tableSize) return makeError("malformed signature table");
  if (type != kPkcsSignedData) return makeError("the signature is no PKCS #7 signed data");
  // Entries are 8-byte aligned; a second entry (not padding) is a second signature.
  const uint64_t next = (static_cast<uint64_t>(length) + 7) / 8 * 8;
  if (next + 8 <= tableSize && le32(*table, next) != 0) return makeError("more than one signature");
  return table->substr(8, length - 8);
}

Signer::~Signer() {
  if (certificate_) ::CertFreeCertificateContext(certificate_);
  if (message_) ::CryptMsgClose(message_);
  if (store_) ::CertCloseStore(store_, 0);
}

signature::Publisher Signer::publisher() const {
  const CERT_NAME_BLOB& subject = certificate_->pCertInfo->Subject;
  signature::Publisher out;
  out.subjectDer.assign(reinterpret_cast<const char*>(subject.pbData), subject.cbData);
  const DWORD type = CERT_X500_NAME_STR | CERT_NAME_STR_REVERSE_FLAG;
  const DWORD size =
      ::CertNameToStrW(X509_ASN_ENCODING, const_cast<CERT_NAME_BLOB*>(&subject), type, nullptr, 0);
  if (size > 1) {
    std::wstring text(size, L'\0');
    ::CertNameToStrW(X509_ASN_ENCODING, const_cast<CERT_NAME_BLOB*>(&subject), type, text.data(),
                     size);
    text.resize(size - 1);
    out.subject = fromUTF16(text);
  }
  return out;
}

Result<std::unique_ptr<Signer>> readSigner(const file::File& in) {
  auto blob = readSignatureBlob(in);
  if (!blob) return blob.error();
  CRYPT_DATA_BLOB data{static_cast<DWORD>(blob->size()), reinterpret_cast<BYTE*>(blob->data())};
  HCERTSTORE store = nullptr;
  HCRYPTMSG message = nullptr;
  if (!::CryptQueryObject(CERT_QUERY_OBJECT_BLOB, &data, CERT_QUERY_CONTENT_FLAG_PKCS7_SIGNED,
                          CERT_QUERY_FORMAT_FLAG_BINARY, 0, nullptr, nullptr, nullptr, &store,
                          &message, nullptr))
    return makeError(lastErrorText("malformed signature"));
  auto fail = [&](const std::string& why) -> Result<std::unique_ptr<Signer>> {
    ::CryptMsgClose(message);
    ::CertCloseStore(store, 0);
    return makeError(why);
  };
  DWORD signers = 0, size = sizeof signers;
  if (!::CryptMsgGetParam(message, CMSG_SIGNER_COUNT_PARAM, 0, &signers, &size))
    return fail(lastErrorText("malformed signature"));
  if (signers != 1) return fail("the signature has " + std::to_string(signers) + " signers");
  size = 0;
  if (!::CryptMsgGetParam(message, CMSG_SIGNER_INFO_PARAM, 0, nullptr, &size))
    return fail(lastErrorText("malformed signature"));
  std::string info(size, '\0');
  if (!::CryptMsgGetParam(message, CMSG_SIGNER_INFO_PARAM, 0, info.data(), &size))
    return fail(lastErrorText("malformed signature"));
  const auto* signer = reinterpret_cast<const CMSG_SIGNER_INFO*>(info.data());
  // The signer's certificate is the one its issuer and serial number name.
  CERT_INFO wanted{};
  wanted.Issuer = signer->Issuer;
  wanted.SerialNumber = signer->SerialNumber;
  PCCERT_CONTEXT certificate = ::CertFindCertificateInStore(
      store, X509_ASN_ENCODING | PKCS_7_ASN_ENCODING, 0, CERT_FIND_SUBJECT_CERT, &wanted, nullptr);
  if (!certificate) return fail("the signature does not carry its signer's certificate");
  return std::make_unique<Signer>(store, message, certificate);
}

}  // namespace vm::windows
