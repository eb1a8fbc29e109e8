#pragma once
// What a signature of ours demands of its signer's certificate, whatever carries the signature
// (the trailer here, Authenticode in a Windows executable the signing tool checks).
#include <openssl/x509.h>

#include "launcher/base/result.h"
#include "launcher/utils/signature.h"

namespace vm::signature {

// Fit for signing code: digital signatures allowed (an absent key usage extension allows every
// use) and the code-signing extended key usage present.
Result<void> checkSignerUse(X509* cert);

// The certificate's subject: its DER, and its one-line text (RFC 2253).
Result<Publisher> publisherOf(X509* cert);

}  // namespace vm::signature
