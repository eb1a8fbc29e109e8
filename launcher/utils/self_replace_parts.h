#pragma once
// What the self-replace shares between platforms: the staging file written beside the target
// and the random part of the hidden names.
#include <cstdint>
#include <string>

#include "launcher/base/file.h"
#include "launcher/base/result.h"

namespace vm::selfreplace::detail {

// 16 hex digits, different for every call.
std::string randomSuffix();

// Writes the content (read by position from its start) to a new hidden file beside `target`,
// with the permission bits given, flushed and closed; answers its path. Nothing stays behind on
// failure.
Result<std::string> writeStaging(const file::File& content, const std::string& target,
                                 uint32_t permissions);

}  // namespace vm::selfreplace::detail
