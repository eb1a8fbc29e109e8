#pragma once
// Formatting of a network adapter's hardware address as the device id.
#include <cstddef>
#include <cstdint>
#include <string>

namespace vm {

// Lower-case hex pairs without separators; "" for an empty or all-zero address (loopback).
std::string formatHardwareAddress(const uint8_t* bytes, size_t length);

}  // namespace vm
