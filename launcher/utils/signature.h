#pragma once
// Code signatures of launcher executables. A file is valid when it carries exactly one signer
// whose certificate chains to a trusted root and is fit for code signing; its publisher is the
// signer certificate's whole subject. On Windows the signature is the executable's own
// Authenticode signature (utils/windows/signature.cpp); elsewhere a trailer appended to the
// file (utils/posix/signature_trailer.h).
#include <string>
#include <vector>

#include "launcher/base/file.h"
#include "launcher/base/result.h"

namespace vm::signature {

struct TrustRoots {
  std::vector<std::string> pem;  // publisher roots: PEM texts, each may hold several certificates
  bool systemStore = true;       // also trust the system's certificate store
};

struct Publisher {
  std::string subject;     // one-line text, for logs and the sign tool
  std::string subjectDer;  // the whole subject as DER, for comparing publishers
  bool operator==(const Publisher& other) const { return subjectDer == other.subjectDer; }
};

// Verifies the signature of the open file; answers its publisher, or why the file is refused
// (no signature, malformed trailer, bad signature, untrusted chain, unfit certificate).
Result<Publisher> verifyFile(const file::File& in, const TrustRoots& roots);
Result<Publisher> verifyPath(const std::string& path, const TrustRoots& roots);

}  // namespace vm::signature
