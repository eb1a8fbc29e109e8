#include "tools/sign/authenticode_signing.h"

#include <openssl/pkcs7.h>
#include <openssl/x509.h>

#include <memory>

#include "launcher/base/file.h"
#include "launcher/utils/pe_certificate_table.h"
#include "launcher/utils/platform.h"
#include "launcher/utils/posix/program_output.h"
#include "launcher/utils/posix/signer_certificate.h"

namespace vm::sign {

namespace {

constexpr const char* kProgram = "osslsigncode";

// Runs osslsigncode; its own words make the error when it fails. `context` (may be empty) leads
// the error.
Result<void> run(const std::vector<std::string>& argv, const std::string& context) {
  const std::string lead = (context.empty() ? "" : context + ": ") + kProgram + " " + argv[1];
  auto ran = runCollectingOutput(argv);
  if (!ran) return makeError(lead + ": " + ran.error().message + " (install osslsigncode)");
  if (ran->status == 0) return {};
  std::string said = ran->output;
  while (!said.empty() && (said.back() == '\n' || said.back() == '\r')) said.pop_back();
  return makeError(lead + " failed (status " + std::to_string(ran->status) + ")" +
                   (said.empty() ? std::string() : ":\n" + said));
}

struct Free {
  void operator()(PKCS7* p) const { PKCS7_free(p); }
  void operator()(STACK_OF(X509) * p) const { sk_X509_free(p); }
};

// The publisher of the signature in the file: its one signer's certificate, fit for code.
Result<signature::Publisher> signerOf(const std::string& path) {
  auto in = file::openRead(path);
  if (!in) return in.error();
  auto blob = pe::readSignatureBlob(*in);
  if (!blob) return blob.error();
  const auto* der = reinterpret_cast<const unsigned char*>(blob->data());
  std::unique_ptr<PKCS7, Free> p7(d2i_PKCS7(nullptr, &der, static_cast<long>(blob->size())));
  if (!p7 || !PKCS7_type_is_signed(p7.get())) return makeError("malformed signature");
  const int signers = sk_PKCS7_SIGNER_INFO_num(PKCS7_get_signer_info(p7.get()));
  if (signers != 1)
    return makeError("the signature must have exactly one signer, found " +
                     std::to_string(signers));
  std::unique_ptr<STACK_OF(X509), Free> certs(PKCS7_get0_signers(p7.get(), nullptr, 0));
  if (!certs || sk_X509_num(certs.get()) != 1)
    return makeError("the signature does not carry its signer's certificate");
  X509* cert = sk_X509_value(certs.get(), 0);
  if (auto fit = signature::checkSignerUse(cert); !fit) return fit.error();
  return signature::publisherOf(cert);
}

}  // namespace

Result<void> signExecutable(const std::string& path, const AuthenticodeSigner& signer) {
  auto before = file::status(path);
  if (!before) return before.error();
  (void)file::removeStaleTemporaries(path);
  // osslsigncode creates its output exclusively, so a name left over would fail it, not be used.
  const std::string temp = file::temporaryNameFor(path);
  (void)file::removeFile(temp);
  std::vector<std::string> argv{kProgram, "sign",          "-h",   "sha256",
                                "-certs", signer.certPath, "-key", signer.keyPath};
  if (!signer.chainPath.empty()) argv.insert(argv.end(), {"-ac", signer.chainPath});
  if (!signer.timestampUrl.empty()) argv.insert(argv.end(), {"-ts", signer.timestampUrl});
  // A signed input has its signature replaced, not a second one nested in it.
  argv.insert(argv.end(), {"-in", path, "-out", temp});
  auto done = [&]() -> Result<void> {
    if (auto r = run(argv, "signing " + path); !r) return r;
    auto out = file::openWrite(temp, file::Create::ReadWriteNoLink);
    if (!out) return out.error();
    if (auto r = out->setPermissions(before->permissions); !r) return r;
    if (auto r = out->flush(); !r) return r;
    if (auto r = out->close(); !r) return r;
    if (auto r = file::rename(temp, path); !r) return r;
    return file::flushFolder(file::parentFolder(path));
  }();
  if (!done) (void)file::removeFile(temp);
  return done;
}

Result<signature::Publisher> verifyExecutable(const std::string& path,
                                              const std::vector<std::string>& rootPaths) {
  if (rootPaths.empty()) return makeError("no root to verify against");
  // osslsigncode takes one file of roots: the given ones, together.
  std::string roots;
  for (const auto& root : rootPaths) {
    auto text = file::readWhole(root, 1 << 20);
    if (!text) return makeError("cannot read " + root + ": " + text.error().message);
    roots += *text;
    if (!roots.empty() && roots.back() != '\n') roots += '\n';
  }
  auto bundle = file::createUnique(Platform().tempFolder() + "/sign-roots-", ".pem");
  if (!bundle) return bundle.error();
  struct Remove {
    std::string path;
    ~Remove() { (void)file::removeFile(path); }
  } removeBundle{bundle->path};
  if (auto r = bundle->file.writeAll(roots); !r) return r.error();
  if (auto r = bundle->file.close(); !r) return r.error();
  if (auto r = run({kProgram, "verify", "-CAfile", bundle->path, "-in", path}, ""); !r)
    return r.error();
  // osslsigncode checks the bytes and the chain but not what the certificate may sign.
  return signerOf(path);
}

}  // namespace vm::sign
