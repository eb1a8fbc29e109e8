#pragma once
// The certificate table of a Windows executable, where its Authenticode signature lives. Plain
// reading by position, so both the launcher on Windows and the signing tool on the build machine
// find the same signature in the same bytes.
#include <cstdint>
#include <string>

#include "launcher/base/file.h"
#include "launcher/base/result.h"

namespace vm::pe {

// No signature of ours comes near this; a larger table marks a malformed file.
inline constexpr uint32_t kMaxSignatureSize = 1 << 20;

// The DER of the PKCS #7 signed data in the file's certificate table. An error for a file that
// is no executable, has no signature, or whose table holds more than one.
Result<std::string> readSignatureBlob(const file::File& in);

}  // namespace vm::pe
