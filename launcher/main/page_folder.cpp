/*
 * Looks page files up in a folder and keeps what it has read. A request path is checked first,
 * then looked for among the kept files, and only then read from disk. Copies of the returned
 * function share one state through the shared_ptr. Entries are never replaced or removed, so a
 * returned pointer stays good while a copy of that function exists.
 */
#include "launcher/main/page_folder.h"

#include <algorithm>
#include <map>
#include <memory>
#include <mutex>

#include "launcher/base/file.h"

namespace vm {

namespace {

constexpr size_t kMaxPageFileBytes = size_t{256} << 20;

// Parts are compared whole: "/a/../b" splits into "a", ".." and "b" and is refused, while "/a..b"
// passes.
bool staysBelow(std::string_view path) {
  if (!path.starts_with('/')) return false;
  if (path.find('\0') != std::string_view::npos || path.find('\\') != std::string_view::npos)
    return false;
  size_t start = 1;
  while (start <= path.size()) {
    const size_t end = std::min(path.find('/', start), path.size());
    const std::string_view part = path.substr(start, end - start);
    if (part == ".." || part == ".") return false;
    start = end + 1;
  }
  return true;
}

struct Stored {
  std::string path;
  std::string data;
  shell::PageFile file;
};

struct FolderFiles {
  std::string folder;
  std::mutex mu;
  std::map<std::string, std::unique_ptr<Stored>, std::less<>> files;
};

}  // namespace

shell::PageFiles pageFilesFromFolder(std::string folder) {
  auto state = std::make_shared<FolderFiles>();
  state->folder = std::move(folder);
  return [state](std::string_view path) -> const shell::PageFile* {
    if (!staysBelow(path)) return nullptr;
    // Held during the read too, so simultaneous first requests for one file read it once.
    std::lock_guard lock(state->mu);
    if (auto it = state->files.find(path); it != state->files.end()) return &it->second->file;
    auto data = file::readWhole(state->folder + std::string(path), kMaxPageFileBytes);
    // A failed read is not kept, so a later request tries the disk again.
    if (!data) return nullptr;
    auto stored = std::make_unique<Stored>();
    stored->path = std::string(path);
    stored->data = std::move(*data);
    stored->file = {stored->path, stored->data};
    const shell::PageFile* out = &stored->file;
    state->files.emplace(stored->path, std::move(stored));
    return out;
  };
}

}  // namespace vm
