/*
 * Joins paths purely as text, rewriting separators in the name but not in the folder.
 */
#include "launcher/base/path.h"

namespace vm::path {

std::string join(std::string_view folder, std::string_view name) {
  const char sep = separator();
  std::string joined(folder);
  // An empty folder adds no separator, which would turn "a/b" into the absolute "/a/b".
  if (!joined.empty() && joined.back() != '/' && joined.back() != sep) joined += sep;
  for (const char c : name) joined += (c == '/' || c == '\\') ? sep : c;
  return joined;
}

}  // namespace vm::path
