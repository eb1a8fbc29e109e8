/*
 * Writes each byte as two digits, high half first, so 0x0a gives "0a", and drops the text if no
 * byte was nonzero.
 */
#include "launcher/utils/hardware_address.h"

namespace vm {

std::string formatHardwareAddress(const uint8_t* bytes, size_t length) {
  static constexpr char kHex[] = "0123456789abcdef";
  std::string out;
  bool allZero = true;
  for (size_t i = 0; i < length; ++i) {
    allZero = allZero && bytes[i] == 0;
    out += kHex[bytes[i] >> 4];
    out += kHex[bytes[i] & 15];
  }
  return allZero ? std::string() : out;
}

}  // namespace vm
