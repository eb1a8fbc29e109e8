#pragma once
// Copying one file's bytes, as the data folder move and the tree copy need it.
#include <string>

#include "launcher/base/result.h"

namespace vm {

// Copies the whole content of `from` to `to`, creating or truncating the target as an ordinary
// writable file. A symbolic link at the target is replaced, never written through. Copying a
// file onto itself is refused, since truncating the target would erase the source.
Result<void> copyFile(const std::string& from, const std::string& to);

// As copyFile, then gives the target the source's modification time.
Result<void> copyFileKeepingTime(const std::string& from, const std::string& to);

}  // namespace vm
