/*
 * Finds the trailer at the end of an open file and has OpenSSL check its detached CMS signature
 * over the bytes before it. verifyFile sets the order: readLayout locates the DER, its structure
 * is checked, makeStore gathers the trusted roots, CMS_verify checks digest and chain, and then
 * the signer's key usages are tested and its subject becomes the publisher. A file without the
 * magic is unsigned to readLayout, not an error; verifyFile turns that into a refusal.
 */
#include "launcher/utils/posix/signature_trailer.h"

#include <openssl/cms.h>
#include <openssl/err.h>
#include <openssl/pem.h>
#include <openssl/x509.h>
#include <openssl/x509v3.h>

#include <memory>

#include "launcher/utils/posix/signature_io.h"
#include "launcher/utils/posix/signer_certificate.h"

namespace vm::signature {

namespace {

using detail::opensslErrors;

struct Free {
  void operator()(CMS_ContentInfo* p) const { CMS_ContentInfo_free(p); }
  void operator()(X509_STORE* p) const { X509_STORE_free(p); }
  void operator()(X509* p) const { X509_free(p); }
  void operator()(BIO* p) const { BIO_free(p); }
  // Frees the stack but not its certificates: CMS_get0_signers lends them, and they still belong
  // to the CMS structure.
  void operator()(STACK_OF(X509) * p) const { sk_X509_free(p); }
};
template <class T>
using Owned = std::unique_ptr<T, Free>;

uint64_t readLE64(const char* p) {
  uint64_t v = 0;
  // Starts at the last byte, the most significant: 2C 01 followed by six zero bytes gives 0x012C =
  // 300.
  for (int i = 7; i >= 0; --i) v = (v << 8) | static_cast<unsigned char>(p[i]);
  return v;
}

// Adds every certificate of a PEM text; a text without one is an error, so a broken build
// setting never silently trusts less (or more) than it names.
Result<void> addPemRoots(X509_STORE* store, const std::string& pem) {
  Owned<BIO> bio(BIO_new_mem_buf(pem.data(), static_cast<int>(pem.size())));
  if (!bio) return makeError("out of memory");
  int added = 0;
  // The store takes its own reference to a certificate it adds, so this one can be released at the
  // end of each pass.
  while (Owned<X509> cert{PEM_read_bio_X509(bio.get(), nullptr, nullptr, nullptr)}) {
    if (X509_STORE_add_cert(store, cert.get()) != 1)
      return makeError("publisher root not usable: " + opensslErrors("add failed"));
    ++added;
  }
  ERR_clear_error();  // the end of the text reads as a "no start line" error
  if (added == 0) return makeError("publisher root holds no certificate");
  return {};
}

Result<Owned<X509_STORE>> makeStore(const TrustRoots& roots) {
  Owned<X509_STORE> store(X509_STORE_new());
  if (!store) return makeError("out of memory");
  if (roots.systemStore && X509_STORE_set_default_paths(store.get()) != 1)
    return makeError("system certificate store: " + opensslErrors("unavailable"));
  for (const auto& pem : roots.pem)
    if (auto r = addPemRoots(store.get(), pem); !r) return r.error();
  // OpenSSL has no code-signing purpose: the chain is verified for any purpose and the signer's
  // key usages are checked below.
  X509_STORE_set_purpose(store.get(), X509_PURPOSE_ANY);
  return store;
}

}  // namespace

Result<void> checkSignerUse(X509* cert) {
  // OpenSSL reports all bits set when the key usage extension is absent, so such a certificate
  // passes here.
  if (!(X509_get_key_usage(cert) & KU_DIGITAL_SIGNATURE))
    return makeError("signer certificate does not allow digital signatures");
  // An absent extended key usage also reads as all bits set, so the flag has to prove that the
  // extension exists before its code-signing bit means anything.
  const bool hasEku = X509_get_extension_flags(cert) & EXFLAG_XKUSAGE;
  if (!hasEku || !(X509_get_extended_key_usage(cert) & XKU_CODE_SIGN))
    return makeError("signer certificate is not for code signing");
  return {};
}

Result<Publisher> publisherOf(X509* cert) {
  X509_NAME* name = X509_get_subject_name(cert);
  Publisher p;
  unsigned char* der = nullptr;
  // Given a null pointer, i2d allocates the buffer itself; it is copied and then released with
  // OPENSSL_free.
  const int len = i2d_X509_NAME(name, &der);
  if (len <= 0) return makeError("signer subject unreadable");
  p.subjectDer.assign(reinterpret_cast<char*>(der), static_cast<size_t>(len));
  OPENSSL_free(der);
  Owned<BIO> out(BIO_new(BIO_s_mem()));
  if (!out || X509_NAME_print_ex(out.get(), name, 0, XN_FLAG_RFC2253) < 0)
    return makeError("signer subject unreadable");
  char* text = nullptr;
  // The text lies inside the BIO's own memory without a terminating zero, so it is copied by
  // length while the BIO is alive.
  const long n = BIO_get_mem_data(out.get(), &text);
  p.subject.assign(text, static_cast<size_t>(n));
  return p;
}

Result<Layout> readLayout(const file::File& in) {
  auto st = in.status();
  if (!st) return st.error();
  if (st->kind != file::Kind::Regular) return makeError("not a regular file");
  const uint64_t size = st->size;
  Layout layout;
  layout.contentSize = size;
  // Too short to hold a footer, so the file counts as unsigned; this also keeps the subtraction
  // below from wrapping.
  if (size < kFooterSize) return layout;
  auto footer = detail::preadExact(in, size - kFooterSize, kFooterSize);
  if (!footer) return footer.error();
  if (std::string_view(*footer).substr(8) != kMagic) return layout;
  const uint64_t sigSize = readLE64(footer->data());
  // Bounding the length by what precedes the footer keeps contentSize from wrapping below zero.
  // With a 1000-byte file and a length of 300, the limit is 984 and the content is the first 684
  // bytes.
  if (sigSize == 0 || sigSize > kMaxSignatureSize || sigSize > size - kFooterSize)
    return makeError("malformed signature trailer");
  layout.hasTrailer = true;
  layout.signatureSize = sigSize;
  layout.contentSize = size - kFooterSize - sigSize;
  return layout;
}

Result<Publisher> verifyFile(const file::File& in, const TrustRoots& roots) {
  // Errors left on this thread's queue by earlier OpenSSL calls would otherwise show up in the
  // messages built below.
  ERR_clear_error();
  auto layout = readLayout(in);
  if (!layout) return layout.error();
  if (!layout->hasTrailer) return makeError("no signature");
  auto der = detail::preadExact(in, layout->contentSize, layout->signatureSize);
  if (!der) return der.error();

  const auto* p = reinterpret_cast<const unsigned char*>(der->data());
  Owned<CMS_ContentInfo> cms(d2i_CMS_ContentInfo(nullptr, &p, static_cast<long>(der->size())));
  // d2i moves p past what it parsed. Stopping short of the end means extra bytes follow the
  // structure, which the signature would not cover.
  if (!cms || p != reinterpret_cast<const unsigned char*>(der->data() + der->size()))
    return makeError("malformed signature: " + opensslErrors("trailing bytes"));
  if (OBJ_obj2nid(CMS_get0_type(cms.get())) != NID_pkcs7_signed)
    return makeError("malformed signature: not signed data");
  // Embedded content would be a second copy beside the file's bytes; the signature has to speak
  // about the file itself.
  if (CMS_is_detached(cms.get()) != 1)
    return makeError("malformed signature: content is not detached");
  const int signers = sk_CMS_SignerInfo_num(CMS_get0_SignerInfos(cms.get()));
  // With a single signer there is no question whose certificate names the publisher.
  if (signers != 1)
    return makeError("expected exactly one signer, found " + std::to_string(signers));

  auto store = makeStore(roots);
  if (!store) return store.error();
  // Ends where the DER begins, so the digest covers neither the signature nor the footer.
  detail::RangeBio content(in, 0, layout->contentSize);
  if (!content.ok()) return makeError("out of memory");
  // Binary mode: the content is digested byte for byte, with no line-end canonicalisation.
  if (CMS_verify(cms.get(), nullptr, store->get(), content.get(), nullptr, CMS_BINARY) != 1)
    return makeError("signature refused: " + opensslErrors("verification failed"));

  // The signer certificates are known to the CMS structure only after CMS_verify has succeeded, so
  // this cannot move above it.
  Owned<STACK_OF(X509)> signerCerts(CMS_get0_signers(cms.get()));
  if (!signerCerts || sk_X509_num(signerCerts.get()) != 1)
    return makeError("signer certificate missing");
  X509* signer = sk_X509_value(signerCerts.get(), 0);
  if (auto r = checkSignerUse(signer); !r) return r.error();
  return publisherOf(signer);
}

Result<Publisher> verifyPath(const std::string& path, const TrustRoots& roots) {
  auto opened = file::openRead(path);
  if (!opened) return opened.error();
  return verifyFile(*opened, roots);
}

}  // namespace vm::signature
