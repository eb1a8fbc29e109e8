// Signing lives apart from verification so the launcher links only the reader.
#include <fcntl.h>
#include <openssl/cms.h>
#include <openssl/err.h>
#include <openssl/pem.h>
#include <openssl/x509.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <memory>

#include "launcher/utils/signature.h"
#include "launcher/utils/signature_io.h"
#include "launcher/utils/unique_fd.h"

namespace vm::signature {

namespace {

using detail::opensslErrors;

// One deleter with an overload per OpenSSL type, so Owned<T> picks the matching free function at
// compile time; the stack overload also frees the certificates in it.
struct Free {
  void operator()(CMS_ContentInfo* p) const { CMS_ContentInfo_free(p); }
  void operator()(EVP_PKEY* p) const { EVP_PKEY_free(p); }
  void operator()(X509* p) const { X509_free(p); }
  void operator()(BIO* p) const { BIO_free(p); }
  void operator()(STACK_OF(X509) * p) const { sk_X509_pop_free(p, X509_free); }
};
template <class T>
using Owned = std::unique_ptr<T, Free>;

// Borrows the text's bytes instead of copying them: the SignerFiles strings have to stay alive and
// unchanged while the BIO is read.
Owned<BIO> memBio(const std::string& text) {
  return Owned<BIO>(BIO_new_mem_buf(text.data(), static_cast<int>(text.size())));
}

Result<void> writeAll(int fd, const char* data, size_t size) {
  while (size > 0) {
    const ssize_t n = ::write(fd, data, size);
    // A signal arrived before anything was written, so the same bytes are tried again.
    if (n < 0 && errno == EINTR) continue;
    if (n < 0) return makeError(std::string("write: ") + std::strerror(errno));
    // write may take fewer bytes than asked; the loop goes on from where it stopped. If 4096 of
    // 10000 bytes are taken, 5904 remain for the next call.
    data += n;
    size -= static_cast<size_t>(n);
  }
  return {};
}

// Reads by position, so the source descriptor's own offset plays no part, while the output is
// appended at its current offset.
Result<void> copyRange(int from, int to, uint64_t size) {
  std::string buf(256 * 1024, '\0');
  uint64_t offset = 0;
  while (offset < size) {
    const size_t want = static_cast<size_t>(std::min<uint64_t>(buf.size(), size - offset));
    // A source that shrinks during the copy ends in an error here instead of a short output file.
    auto chunk = detail::preadExact(from, offset, want);
    if (!chunk) return chunk.error();
    if (auto r = writeAll(to, chunk->data(), chunk->size()); !r) return r;
    offset += want;
  }
  return {};
}

// Loads the signer's key and certificates, then signs the range [0, contentSize) read straight
// from the descriptor, without holding the content in memory as a whole.
Result<std::string> makeSignature(int fd, uint64_t contentSize, const SignerFiles& signer) {
  auto keyBio = memBio(signer.keyPem);
  Owned<EVP_PKEY> key(PEM_read_bio_PrivateKey(keyBio.get(), nullptr, nullptr, nullptr));
  if (!key) return makeError("key unreadable: " + opensslErrors("no key"));
  auto certBio = memBio(signer.certPem);
  Owned<X509> cert(PEM_read_bio_X509(certBio.get(), nullptr, nullptr, nullptr));
  if (!cert) return makeError("certificate unreadable: " + opensslErrors("no certificate"));
  // Compares the public halves, so a certificate paired with another key is refused before signing
  // starts.
  if (X509_check_private_key(cert.get(), key.get()) != 1)
    return makeError("the key does not belong to the certificate");
  Owned<STACK_OF(X509)> chain(sk_X509_new_null());
  if (!signer.chainPem.empty()) {
    auto chainBio = memBio(signer.chainPem);
    while (X509* c = PEM_read_bio_X509(chainBio.get(), nullptr, nullptr, nullptr))
      sk_X509_push(chain.get(), c);
    // A chain text was given but held no readable certificate; an empty text, by contrast, is
    // accepted and means no intermediates.
    if (sk_X509_num(chain.get()) == 0)
      return makeError("chain unreadable: " + opensslErrors("no certificate"));
  }
  ERR_clear_error();

  detail::RangeBio content(fd, 0, contentSize);
  if (!content.ok()) return makeError("out of memory");
  // Binary and detached: the signature covers the bytes as they are and carries no copy.
  Owned<CMS_ContentInfo> cms(CMS_sign(cert.get(), key.get(), chain.get(), content.get(),
                                      CMS_BINARY | CMS_DETACHED | CMS_NOSMIMECAP));
  if (!cms) return makeError("signing failed: " + opensslErrors("CMS_sign"));
  // i2d allocates the DER buffer when handed a null pointer; the bytes are copied into the string
  // and the buffer is released with OPENSSL_free.
  unsigned char* der = nullptr;
  const int len = i2d_CMS_ContentInfo(cms.get(), &der);
  if (len <= 0) return makeError("signing failed: " + opensslErrors("encode"));
  std::string out(reinterpret_cast<char*>(der), static_cast<size_t>(len));
  OPENSSL_free(der);
  return out;
}

std::string footer(uint64_t signatureSize) {
  std::string f;
  // Shifts out the length from its lowest byte up: 0x0345 is stored as 45 03 and six zero bytes.
  // The magic then follows as the last bytes of the file.
  for (int i = 0; i < 8; ++i) f += static_cast<char>((signatureSize >> (8 * i)) & 0xff);
  f += kMagic;
  return f;
}

}  // namespace

// Signs first, then writes content, signature and footer to a temporary file and renames it over
// the path. Until that rename the original is only read.
Result<void> signPath(const std::string& path, const SignerFiles& signer) {
  UniqueFd in(::open(path.c_str(), O_RDONLY | O_CLOEXEC));
  if (in.get() < 0) return makeError(path + ": " + std::strerror(errno));
  struct stat st {};
  if (::fstat(in.get(), &st) != 0) return makeError(path + ": " + std::strerror(errno));
  auto layout = readLayout(in.get());
  if (!layout) return makeError(path + ": " + layout.error().message);
  auto sig = makeSignature(in.get(), layout->contentSize, signer);
  if (!sig) return sig.error();

  // Lies in the same folder as the target, because rename cannot cross file systems. mkostemp
  // fills in the X characters in place, so tmp then holds the real name.
  std::string tmp = path + ".sign-XXXXXX";
  UniqueFd out(::mkostemp(tmp.data(), O_CLOEXEC));
  if (out.get() < 0) return makeError(tmp + ": " + std::strerror(errno));
  auto fail = [&](const Error& e) -> Result<void> {
    ::unlink(tmp.c_str());
    return makeError(path + ": " + e.message);
  };
  // Copies the content without any old trailer, so the new signature and footer follow directly
  // behind it.
  if (auto r = copyRange(in.get(), out.get(), layout->contentSize); !r) return fail(r.error());
  const std::string tail = *sig + footer(sig->size());
  if (auto r = writeAll(out.get(), tail.data(), tail.size()); !r) return fail(r.error());
  // The mode is set after the last write, since writing can clear the set-user-id and set-group-id
  // bits that 07777 carries over. The message is built from errno before fail calls unlink, which
  // could change it.
  if (::fchmod(out.get(), st.st_mode & 07777) != 0 || ::fsync(out.get()) != 0)
    return fail(makeError(std::strerror(errno)));
  // release gives up the descriptor so that it is not closed twice. The result of close is checked
  // because a write error may surface there, and the rename is then skipped.
  if (::close(out.release()) != 0 || ::rename(tmp.c_str(), path.c_str()) != 0)
    return fail(makeError(std::strerror(errno)));
  return {};
}

}  // namespace vm::signature
