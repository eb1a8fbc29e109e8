#pragma once
// The signature trailer of executables on this platform: the file's content followed by a
// detached CMS signed data (DER) over every content byte, then a fixed footer holding the
// length of that DER and a magic value.
#include <cstdint>
#include <string>
#include <string_view>

#include "launcher/base/file.h"
#include "launcher/base/result.h"
#include "launcher/utils/signature.h"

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

struct SignerFiles {
  std::string keyPem;    // the signer's private key
  std::string certPem;   // the signer's certificate
  std::string chainPem;  // intermediate certificates to carry in the signature (may be empty)
};

// Appends a trailer signed with the given key to the file, replacing an existing trailer. The
// file is rewritten beside itself and renamed into place, keeping its mode.
Result<void> signPath(const std::string& path, const SignerFiles& signer);

}  // namespace vm::signature
