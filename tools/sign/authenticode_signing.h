#pragma once
// Authenticode for the Windows build's executables, through osslsigncode: the signature the
// launcher on Windows checks (utils/windows/signature.cpp).
#include <string>
#include <vector>

#include "launcher/base/result.h"
#include "launcher/utils/signature.h"

namespace vm::sign {

struct AuthenticodeSigner {
  std::string keyPath;       // the signer's private key (PEM)
  std::string certPath;      // the signer's certificate (PEM)
  std::string chainPath;     // intermediate certificates to carry (may be empty)
  std::string timestampUrl;  // an RFC 3161 time-stamp server (may be empty)
};

// Signs the executable with SHA-256, replacing an earlier signature. The file is written beside
// itself and renamed into place, keeping its mode; on failure it is as it was and the error
// holds what osslsigncode said.
Result<void> signExecutable(const std::string& path, const AuthenticodeSigner& signer);

// Checks the executable's signature against the given root certificates alone (PEM files, each
// may hold several), then that its one signer is fit for code signing; answers its publisher.
Result<signature::Publisher> verifyExecutable(const std::string& path,
                                              const std::vector<std::string>& rootPaths);

}  // namespace vm::sign
