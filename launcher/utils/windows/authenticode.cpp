/*
 * Turns the signature blob of an executable into an owned Signer. readSigner decodes the blob into
 * a certificate store and a message, asks the message who signed it, and looks that signer's
 * certificate up in the store. The three handles then belong to the Signer, whose destructor
 * releases them, while publisher() reads just the certificate's subject.
 */
#include "launcher/utils/windows/authenticode.h"

#include "launcher/base/windows/system_error.h"
#include "launcher/base/windows/utf16.h"
#include "launcher/utils/pe_certificate_table.h"

namespace vm::windows {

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
  // The first call only measures, and its size counts the closing NUL: 1 means an empty name and
  // leaves the text unset, while 13 gives 12 characters once the NUL is cut off.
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
  auto blob = pe::readSignatureBlob(in);
  if (!blob) return blob.error();
  CRYPT_DATA_BLOB data{static_cast<DWORD>(blob->size()), reinterpret_cast<BYTE*>(blob->data())};
  HCERTSTORE store = nullptr;
  HCRYPTMSG message = nullptr;
  if (!::CryptQueryObject(CERT_QUERY_OBJECT_BLOB, &data, CERT_QUERY_CONTENT_FLAG_PKCS7_SIGNED,
                          CERT_QUERY_FORMAT_FLAG_BINARY, 0, nullptr, nullptr, nullptr, &store,
                          &message, nullptr))
    return makeError(lastErrorText("malformed signature"));
  // No Signer owns the two handles yet, so each error exit from here on closes them through this.
  // Callers build the text first, so closing cannot disturb the last error it reports.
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
  // Shallow copies: both blobs still point into `info`, which must outlive the search.
  wanted.Issuer = signer->Issuer;
  wanted.SerialNumber = signer->SerialNumber;
  PCCERT_CONTEXT certificate = ::CertFindCertificateInStore(
      store, X509_ASN_ENCODING | PKCS_7_ASN_ENCODING, 0, CERT_FIND_SUBJECT_CERT, &wanted, nullptr);
  if (!certificate) return fail("the signature does not carry its signer's certificate");
  return std::make_unique<Signer>(store, message, certificate);
}

}  // namespace vm::windows
