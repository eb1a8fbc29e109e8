// Signing lives apart from verification so the launcher links only the reader.
#include <openssl/cms.h>
#include <openssl/err.h>
#include <openssl/pem.h>
#include <openssl/x509.h>

#include <algorithm>
#include <memory>

#include "launcher/base/file.h"
#include "launcher/utils/posix/signature_io.h"
#include "launcher/utils/posix/signature_trailer.h"

namespace vm::signature {

namespace {

using detail::opensslErrors;

struct Free {
  void operator()(CMS_ContentInfo* p) const { CMS_ContentInfo_free(p); }
  void operator()(EVP_PKEY* p) const { EVP_PKEY_free(p); }
  void operator()(X509* p) const { X509_free(p); }
  void operator()(BIO* p) const { BIO_free(p); }
  // Frees the certificates along with the stack, because the chain built below owns what is pushed
  // onto it.
  void operator()(STACK_OF(X509) * p) const { sk_X509_pop_free(p, X509_free); }
};
template <class T>
using Owned = std::unique_ptr<T, Free>;

// The BIO reads the string's memory without copying it, so the text must outlive the BIO.
Owned<BIO> memBio(const std::string& text) {
  return Owned<BIO>(BIO_new_mem_buf(text.data(), static_cast<int>(text.size())));
}

Result<void> copyRange(const file::File& from, file::File& to, uint64_t size) {
  std::string buf(256 * 1024, '\0');
  uint64_t offset = 0;
  while (offset < size) {
    // Limits the last chunk to what remains: 600 KiB is copied as 256, 256 and 88 KiB, so an old
    // trailer behind the content is never copied.
    const size_t want = static_cast<size_t>(std::min<uint64_t>(buf.size(), size - offset));
    auto chunk = detail::preadExact(from, offset, want);
    if (!chunk) return chunk.error();
    if (auto r = to.writeAll(*chunk); !r) return r;
    offset += want;
  }
  return {};
}

// Reads key, certificate and chain from their PEM texts, signs the first contentSize bytes and
// answers the CMS structure as DER, without the footer.
Result<std::string> makeSignature(const file::File& in, uint64_t contentSize,
                                  const SignerFiles& signer) {
  auto keyBio = memBio(signer.keyPem);
  Owned<EVP_PKEY> key(PEM_read_bio_PrivateKey(keyBio.get(), nullptr, nullptr, nullptr));
  if (!key) return makeError("key unreadable: " + opensslErrors("no key"));
  auto certBio = memBio(signer.certPem);
  Owned<X509> cert(PEM_read_bio_X509(certBio.get(), nullptr, nullptr, nullptr));
  if (!cert) return makeError("certificate unreadable: " + opensslErrors("no certificate"));
  // Caught here, a mismatched pair gives a clear message before any content is read.
  if (X509_check_private_key(cert.get(), key.get()) != 1)
    return makeError("the key does not belong to the certificate");
  Owned<STACK_OF(X509)> chain(sk_X509_new_null());
  if (!signer.chainPem.empty()) {
    auto chainBio = memBio(signer.chainPem);
    // The push hands the certificate to the stack, so it is not freed here. Reading stops at the
    // first null, which is also how the end of the text shows.
    while (X509* c = PEM_read_bio_X509(chainBio.get(), nullptr, nullptr, nullptr))
      sk_X509_push(chain.get(), c);
    if (sk_X509_num(chain.get()) == 0)
      return makeError("chain unreadable: " + opensslErrors("no certificate"));
  }
  // Reading the chain to its end leaves a "no start line" error queued, which would blur a later
  // signing message.
  ERR_clear_error();

  detail::RangeBio content(in, 0, contentSize);
  if (!content.ok()) return makeError("out of memory");
  // Binary and detached: the signature covers the bytes as they are and carries no copy.
  Owned<CMS_ContentInfo> cms(CMS_sign(cert.get(), key.get(), chain.get(), content.get(),
                                      CMS_BINARY | CMS_DETACHED | CMS_NOSMIMECAP));
  if (!cms) return makeError("signing failed: " + opensslErrors("CMS_sign"));
  unsigned char* der = nullptr;
  const int len = i2d_CMS_ContentInfo(cms.get(), &der);
  if (len <= 0) return makeError("signing failed: " + opensslErrors("encode"));
  std::string out(reinterpret_cast<char*>(der), static_cast<size_t>(len));
  OPENSSL_free(der);
  return out;
}

std::string footer(uint64_t signatureSize) {
  std::string f;
  // Lowest byte first, the order readLE64 expects: a length of 300 becomes 2C 01 and six zero
  // bytes.
  for (int i = 0; i < 8; ++i) f += static_cast<char>((signatureSize >> (8 * i)) & 0xff);
  f += kMagic;
  return f;
}

}  // namespace

// Builds the signed file under a temporary name and renames it over the path last, so a failure
// before that leaves the original as it was.
Result<void> signPath(const std::string& path, const SignerFiles& signer) {
  auto in = file::openRead(path);
  if (!in) return in.error();
  auto st = in->status();
  if (!st) return makeError(path + ": " + st.error().message);
  // For a file already signed, contentSize stops before the old trailer, so signing again replaces
  // the trailer instead of stacking a second one.
  auto layout = readLayout(*in);
  if (!layout) return makeError(path + ": " + layout.error().message);
  // Signing comes before the temporary file is created, so a bad key or certificate leaves nothing
  // to clean up.
  auto sig = makeSignature(*in, layout->contentSize, signer);
  if (!sig) return sig.error();

  auto created = file::createUnique(path + ".sign-");
  if (!created) return created.error();
  file::File& out = created->file;
  const std::string& tmp = created->path;
  // Once the temporary file exists, error returns go through here so that it is removed.
  auto fail = [&](const Error& e) -> Result<void> {
    (void)file::removeFile(tmp);
    return makeError(path + ": " + e.message);
  };
  if (auto r = copyRange(*in, out, layout->contentSize); !r) return fail(r.error());
  if (auto r = out.writeAll(*sig + footer(sig->size())); !r) return fail(r.error());
  if (auto r = out.setPermissions(st->permissions); !r) return fail(r.error());
  // The data is flushed before the rename, so that the path does not come to name a file whose
  // content has not been written out.
  if (auto r = out.flush(); !r) return fail(r.error());
  if (auto r = out.close(); !r) return fail(r.error());
  if (auto r = file::rename(tmp, path); !r) return fail(r.error());
  return {};
}

}  // namespace vm::signature
