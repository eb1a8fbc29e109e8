#include "tools/publish/entry_names.h"

#include <string>

#include "launcher/base/text.h"
#include "launcher/delta/block_index.h"

namespace vm::publish {

namespace {

// Characters that a URL path or a Windows file name would read differently from a file name
// here: the launcher does not escape names, so they are refused rather than published broken.
constexpr std::string_view kRefused = "\\:?#%*\"<>| ";

Result<void> checkRelativePath(std::string_view what, std::string_view path) {
  const std::string quoted = std::string(what) + " \"" + text::sanitizeUTF8(path) + "\"";
  if (path.empty()) return makeError(std::string(what) + " is empty");
  if (text::sanitizeUTF8(path) != path) return makeError(quoted + " is not valid UTF-8");
  if (path.front() == '/') return makeError(quoted + " is an absolute path");
  for (unsigned char c : path) {
    if (c < 0x20 || c == 0x7f) return makeError(quoted + " holds a control character");
    if (kRefused.find(static_cast<char>(c)) != std::string_view::npos)
      return makeError(quoted + " holds the character '" + std::string(1, static_cast<char>(c)) +
                       "', which a download URL or a Windows path would read differently");
  }
  size_t start = 0;
  while (start <= path.size()) {
    const size_t slash = std::min(path.find('/', start), path.size());
    const std::string_view part = path.substr(start, slash - start);
    if (part.empty()) return makeError(quoted + " has an empty part");
    if (part == "." || part == "..")
      return makeError(quoted + " has a \"" + std::string(part) + "\" part");
    start = slash + 1;
  }
  return {};
}

}  // namespace

Result<void> checkEntryName(std::string_view name) {
  return checkRelativePath("file name", name);
}

Result<void> checkPathOffset(std::string_view offset) {
  if (auto ok = checkRelativePath("path offset", offset); !ok) return ok;
  // A version's block indexes live in <offset> + the suffix: no version's folder may be one.
  for (size_t start = 0; start <= offset.size();) {
    const size_t slash = std::min(offset.find('/', start), offset.size());
    if (offset.substr(start, slash - start).ends_with(delta::kIndexFolderSuffix))
      return makeError("path offset \"" + std::string(offset) + "\" has a part ending in \"" +
                       std::string(delta::kIndexFolderSuffix) +
                       "\", which names the folder of a version's block indexes");
    start = slash + 1;
  }
  return {};
}

}  // namespace vm::publish
