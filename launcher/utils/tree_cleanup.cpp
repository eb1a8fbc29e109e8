#include "launcher/utils/tree_cleanup.h"

#include <algorithm>
#include <filesystem>
#include <system_error>
#include <unordered_set>

#include "launcher/base/file.h"

namespace vm {

namespace fs = std::filesystem;

namespace {

void listRemaining(const fs::path& folder, const std::string& prefix,
                   std::vector<std::string>& out) {
  std::error_code ec;
  fs::directory_iterator it(folder, ec);
  if (ec) {
    if (!prefix.empty()) out.push_back(prefix);  // a folder that cannot be listed stays whole
    return;
  }
  bool empty = true;
  for (const fs::directory_iterator end; it != end; it.increment(ec)) {
    if (ec) break;
    empty = false;
    const std::string name = (prefix.empty() ? "" : prefix + "/") + it->path().filename().string();
    const fs::file_status st = it->symlink_status(ec);
    if (!ec && fs::is_directory(st)) {
      listRemaining(it->path(), name, out);
    } else {
      out.push_back(name);
    }
  }
  if (empty && !prefix.empty()) out.push_back(prefix);
}

}  // namespace

std::vector<std::string> removeCopiedFiles(const std::string& root,
                                           const std::vector<std::string>& copied,
                                           const std::vector<std::string>& copiedFolders) {
  // Every folder above a copied file, relative, and the copied folders with theirs.
  std::unordered_set<std::string> folders;
  const auto addAbove = [&](const std::string& relative) {
    for (size_t cut = relative.rfind('/'); cut != std::string::npos && cut > 0;
         cut = relative.rfind('/', cut - 1))
      if (!folders.insert(relative.substr(0, cut)).second) break;  // its parents are in too
  };
  for (const auto& relative : copied) {
    (void)file::removeFile(root + "/" + relative);
    addAbove(relative);
  }
  for (const auto& folder : copiedFolders)
    if (folders.insert(folder).second) addAbove(folder);
  // Deepest first: a folder's path is longer than its parent's, so a folder is tried after
  // everything below it.
  std::vector<std::string> order(folders.begin(), folders.end());
  std::sort(order.begin(), order.end(),
            [](const std::string& a, const std::string& b) { return a.size() > b.size(); });
  for (const auto& folder : order) (void)file::removeEmptyFolder(root + "/" + folder);
  (void)file::removeEmptyFolder(root);

  std::vector<std::string> remaining;
  listRemaining(root, "", remaining);
  std::sort(remaining.begin(), remaining.end());
  return remaining;
}

}  // namespace vm
