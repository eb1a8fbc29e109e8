#include "launcher/manifest/entry.h"

#include <algorithm>

#include "launcher/base/json.h"

namespace vm {

bool isSafeEntryName(std::string_view name) {
  if (name.empty() || name.front() == '/' || name.front() == '\\') return false;  // root or UNC
  // Control characters anywhere: one pass without branches, which the compiler vectorises.
  bool control = false;
  for (const char ch : name) {
    const auto c = static_cast<unsigned char>(ch);
    control |= (c < 0x20) | (c == 0x7f);
  }
  if (control) return false;
  // Then part by part: no empty, "." or ".." part, and no ':' in the first ("C:", "C:x").
  size_t start = 0;
  for (bool first = true;; first = false) {
    size_t end = start;
    while (end < name.size() && name[end] != '/' && name[end] != '\\') ++end;
    const std::string_view part = name.substr(start, end - start);
    if (part.empty() || part == "." || part == "..") return false;
    if (first && part.find(':') != std::string_view::npos) return false;
    if (end == name.size()) return true;
    start = end + 1;
  }
}

Result<void> checkEntryNames(const std::vector<ManifestEntry>& entries) {
  for (const auto& entry : entries)
    if (!isSafeEntryName(entry.Name))
      return makeError("unsafe entry name " + json::write(std::string(entry.Name)));
  return {};
}

std::string entryRelativePath(std::string_view name) {
  std::string path(name);
  std::replace(path.begin(), path.end(), '\\', '/');
  return path;
}

}  // namespace vm
