#pragma once
// Code signatures of launcher executables. A signed file is its content followed by a trailer:
// a detached CMS signed data (DER) over every content byte, then a fixed footer holding the
// length of that DER and a magic value. A file is valid when it carries exactly one signer
// whose certificate chains to a trusted root, allows digital signatures and carries the
// code-signing extended key usage; its publisher is the signer certificate's whole subject.
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "launcher/base/file.h"
#include "launcher/base/result.h"

namespace vm::signature {

// Footer: 8 bytes DER length (little endian), then the 8 magic bytes.
inline constexpr std::string_view kMagic{"VMSIGv1\n", 8};
inline constexpr uint64_t kFooterSize = 16;
// No signature of ours comes near this; a larger length marks a malformed trailer.
inline constexpr uint64_t kMaxSignatureSize = 1 << 20;

// Where the parts of a file lie. hasTrailer is false for an unsigned file, whose content is
// then the whole file.
struct Layout {
  bool hasTrailer = false;
  uint64_t contentSize = 0;
  uint64_t signatureSize = 0;
};

// Reads the footer of the open file (by position, so the file's position stays as it is).
// An error means a footer with the magic but an impossible length.
Result<Layout> readLayout(const file::File& in);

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

struct SignerFiles {
  std::string keyPem;    // the signer's private key
  std::string certPem;   // the signer's certificate
  std::string chainPem;  // intermediate certificates to carry in the signature (may be empty)
};

// Appends a trailer signed with the given key to the file, replacing an existing trailer. The
// file is rewritten beside itself and renamed into place, keeping its mode.
Result<void> signPath(const std::string& path, const SignerFiles& signer);

}  // namespace vm::signature
