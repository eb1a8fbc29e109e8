#pragma once
// Small file helpers the App's concerns share.
#include <string>

#include "launcher/base/result.h"

namespace vm::files {

// The whole content of a file of at most maxBytes (a larger file is an error).
Result<std::string> readWhole(const std::string& path, size_t maxBytes);

// Writes through a temporary file beside the target, flushed and renamed into place, so a crash
// leaves either the old or the new content, never a truncated file. Mode 0755 as the other
// files the launcher writes.
Result<void> writeAtomically(const std::string& path, std::string_view content);

}  // namespace vm::files
