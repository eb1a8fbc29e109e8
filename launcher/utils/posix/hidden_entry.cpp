/*
 * Judges the last path component alone, so a dotted parent folder does not count.
 */
#include "launcher/utils/hidden_entry.h"

namespace vm {

bool isHiddenEntry(const std::filesystem::path& entry) {
  const std::string name = entry.filename().string();
  return !name.empty() && name.front() == '.';
}

}  // namespace vm
