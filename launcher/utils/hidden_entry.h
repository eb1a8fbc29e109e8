#pragma once
// What the system counts as a hidden folder entry, which the tree copy leaves out: a name
// beginning with a dot (POSIX); the hidden or system attribute (Windows).
#include <filesystem>

namespace vm {

bool isHiddenEntry(const std::filesystem::path& entry);

}  // namespace vm
