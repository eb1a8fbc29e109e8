/*
 * Supplies the signing tests with keys, certificates and signed files. Fixed material is read from
 * the source tree, while certificates with chosen properties are generated in memory through
 * OpenSSL and handed on as PEM text, so callers never own OpenSSL objects. A profile describes the
 * certificate, makeCert builds and signs it, and the result can be passed straight to writeSigned.
 */
#pragma once
// Signing material for tests: the test publisher of tests/fixtures/signing, and certificates
// made on the spot (another publisher under the same root, self-signed, unfit for code).
#include <openssl/evp.h>
#include <openssl/pem.h>
#include <openssl/x509.h>
#include <openssl/x509v3.h>

#include <filesystem>
#include <string>

#include "launcher/utils/posix/signature_trailer.h"
#include "test_support.h"

namespace vm::test {

inline std::string signingFixture(const std::string& name) {
  return readFile(std::filesystem::path(LAUNCHER_SOURCE_DIR) / "tests/fixtures/signing" / name);
}

// The test publisher, with the intermediate CA carried in each signature.
inline signature::SignerFiles testPublisher() {
  // The order is key, certificate, chain, the same as in the value makeCert returns.
  return {signingFixture("publisher-key.pem"), signingFixture("publisher.pem"),
          signingFixture("intermediate.pem")};
}

// Trusts the test root alone; the false leaves the system store out, so results do not depend on
// the machine.
inline signature::TrustRoots testRoots() {
  return {{signingFixture("root.pem")}, false};
}

// The defaults describe a certificate fit for code signing, so a test overrides just the property
// it wants to spoil.
struct CertProfile {
  std::string commonName;
  bool ca = false;
  std::string keyUsage = "critical,digitalSignature";  // empty: no extension
  std::string extKeyUsage = "codeSigning";             // empty: no extension
};

namespace detail {
inline std::string pemOf(X509* cert) {
  BIO* b = BIO_new(BIO_s_mem());
  PEM_write_bio_X509(b, cert);
  char* p = nullptr;
  // The pointer refers to the BIO's own buffer, so the text must be copied before BIO_free.
  const long n = BIO_get_mem_data(b, &p);
  std::string s(p, static_cast<size_t>(n));
  BIO_free(b);
  return s;
}
inline std::string pemOf(EVP_PKEY* key) {
  BIO* b = BIO_new(BIO_s_mem());
  // No cipher and no passphrase: the key is written as unencrypted PEM.
  PEM_write_bio_PrivateKey(b, key, nullptr, nullptr, 0, nullptr, nullptr);
  char* p = nullptr;
  const long n = BIO_get_mem_data(b, &p);
  std::string s(p, static_cast<size_t>(n));
  BIO_free(b);
  return s;
}
inline void addExt(X509* cert, X509* issuer, int nid, const std::string& value) {
  // Leaves the extension out altogether, which is different from adding one with no usages.
  if (value.empty()) return;
  X509V3_CTX ctx;
  X509V3_set_ctx(&ctx, issuer, cert, nullptr, nullptr, 0);
  X509_EXTENSION* ext = X509V3_EXT_conf_nid(nullptr, &ctx, nid, value.c_str());
  // Position -1 appends. The certificate stores a copy, so the extension is still freed here.
  X509_add_ext(cert, ext, -1);
  X509_EXTENSION_free(ext);
}
}  // namespace detail

// A certificate and key; issued by `issuer` (certificate and key PEM), or self-signed when
// the issuer is empty.
inline signature::SignerFiles makeCert(const CertProfile& profile,
                                       const std::string& issuerCertPem = {},
                                       const std::string& issuerKeyPem = {}) {
  EVP_PKEY* key = EVP_EC_gen("P-256");
  X509* cert = X509_new();
  // Versions count from zero, so 2 means X.509 v3, the version that allows extensions.
  X509_set_version(cert, 2);
  ASN1_INTEGER_set(X509_get_serialNumber(cert), 4242);
  // Valid from an hour ago, which tolerates small clock differences, until a year from now.
  X509_gmtime_adj(X509_getm_notBefore(cert), -3600);
  X509_gmtime_adj(X509_getm_notAfter(cert), 3600L * 24 * 365);
  X509_set_pubkey(cert, key);
  // This points into the certificate, so the entries are added in place and the name must not be
  // freed.
  X509_NAME* name = X509_get_subject_name(cert);
  X509_NAME_add_entry_by_txt(name, "O", MBSTRING_UTF8,
                             reinterpret_cast<const unsigned char*>("Test (TEST ONLY)"), -1, -1, 0);
  X509_NAME_add_entry_by_txt(name, "CN", MBSTRING_UTF8,
                             reinterpret_cast<const unsigned char*>(profile.commonName.c_str()), -1,
                             -1, 0);
  // Starts out self-signed. These pointers change only when an issuer is given, and the comparison
  // near the end uses that to avoid freeing the certificate and key twice.
  X509* issuer = cert;
  EVP_PKEY* issuerKey = key;
  if (!issuerCertPem.empty()) {
    BIO* cb = BIO_new_mem_buf(issuerCertPem.data(), static_cast<int>(issuerCertPem.size()));
    BIO* kb = BIO_new_mem_buf(issuerKeyPem.data(), static_cast<int>(issuerKeyPem.size()));
    issuer = PEM_read_bio_X509(cb, nullptr, nullptr, nullptr);
    issuerKey = PEM_read_bio_PrivateKey(kb, nullptr, nullptr, nullptr);
    BIO_free(cb);
    BIO_free(kb);
  }
  // Must follow the subject entries, because a self-signed certificate copies its own subject
  // here.
  X509_set_issuer_name(cert, X509_get_subject_name(issuer));
  detail::addExt(cert, issuer, NID_basic_constraints, profile.ca ? "critical,CA:TRUE" : "CA:FALSE");
  detail::addExt(cert, issuer, NID_key_usage, profile.keyUsage);
  detail::addExt(cert, issuer, NID_ext_key_usage, profile.extKeyUsage);
  // Signing comes last, since the signature covers the names, dates, key and extensions set above.
  X509_sign(cert, issuerKey, EVP_sha256());
  signature::SignerFiles out{detail::pemOf(key), detail::pemOf(cert), {}};
  if (issuer != cert) {
    X509_free(issuer);
    EVP_PKEY_free(issuerKey);
  }
  X509_free(cert);
  EVP_PKEY_free(key);
  return out;
}

// A certificate under the test root (no intermediate).
inline signature::SignerFiles makeCertUnderTestRoot(const CertProfile& profile) {
  return makeCert(profile, signingFixture("root.pem"), signingFixture("root-key.pem"));
}

// Writes `content` to `path` and signs it.
inline void writeSigned(const std::filesystem::path& path, std::string_view content,
                        const signature::SignerFiles& signer = testPublisher()) {
  writeFile(path, content);
  auto r = signature::signPath(path.string(), signer);
  // Throws instead of using a test assertion, so helpers that return values can call it and no
  // test goes on with an unsigned file.
  if (!r) throw std::runtime_error("signing failed: " + r.error().message);
}

}  // namespace vm::test
