#pragma once
// How the data folder operations compare folders.
#include <string>

namespace vm::folders {

// Both name one folder: equal once made absolute, lexically normalised and stripped of a
// trailing separator, or (when both exist) the same folder on disk, whatever the spelling.
bool sameFolder(const std::string& a, const std::string& b);

// `inner` is `outer` or lies somewhere below it, with symbolic links of existing parts
// resolved.
bool isWithin(const std::string& inner, const std::string& outer);

// `folder` when it exists, else the nearest folder above it that does; "" when none does.
std::string nearestExisting(const std::string& folder);

}  // namespace vm::folders
