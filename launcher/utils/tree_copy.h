#pragma once
// What the data folder move's tree copy (Platform::copyTree) takes from a folder, so that a
// move cut short can tell, without a list of its own, which files it was copying.
#include <string>
#include <vector>

#include "launcher/base/result.h"

namespace vm {

// What a tree copy of `from` takes: the regular files, and the folders it looks into (hidden
// entries and everything below them, links, and anything else skipped; links never followed).
// Paths are relative to `from`, separated by "/". A folder that cannot be listed is an error.
struct TreeCopyListing {
  std::vector<std::string> files;
  std::vector<std::string> folders;
};
Result<TreeCopyListing> listTreeCopy(const std::string& from);

}  // namespace vm
