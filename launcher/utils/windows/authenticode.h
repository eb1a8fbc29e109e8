#pragma once
// The Authenticode signature of a Windows executable: the PKCS #7 signed data in its
// certificate table, and the certificate of its one signer.
#include <windows.h>
// After windows.h, which it needs.
#include <wincrypt.h>

#include <memory>
#include <string>

#include "launcher/base/file.h"
#include "launcher/base/result.h"
#include "launcher/utils/signature.h"

namespace vm::windows {

// The signature's one signer, with the certificates the signature carries.
class Signer {
 public:
  Signer(HCERTSTORE store, HCRYPTMSG message, PCCERT_CONTEXT certificate)
      : store_(store), message_(message), certificate_(certificate) {}
  ~Signer();
  Signer(const Signer&) = delete;
  Signer& operator=(const Signer&) = delete;

  PCCERT_CONTEXT certificate() const { return certificate_; }
  HCERTSTORE store() const { return store_; }
  signature::Publisher publisher() const;

 private:
  HCERTSTORE store_;
  HCRYPTMSG message_;
  PCCERT_CONTEXT certificate_;
};

// Reads the signer from the signature in the file; it says nothing yet about trust or whether
// the signature matches the file's bytes.
Result<std::unique_ptr<Signer>> readSigner(const file::File& in);

}  // namespace vm::windows
