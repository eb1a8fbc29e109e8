#pragma once
// Which names a content tree may carry. The launcher appends an entry's name to the download
// URL as it stands and joins it below its game folder, so a name must be a plain relative path
// that means the same as a URL path and as a file path on every system.
#include <string_view>

#include "launcher/base/result.h"

namespace vm::publish {

// A file's name relative to the game folder, parts joined with "/".
Result<void> checkEntryName(std::string_view name);

// The folder of one version on the content server, relative to its base URL ("v1.2.0",
// "paks/1.2.0"); the same rules as an entry name.
Result<void> checkPathOffset(std::string_view offset);

}  // namespace vm::publish
