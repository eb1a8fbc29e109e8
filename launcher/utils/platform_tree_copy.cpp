// The tree copy behind moving the data folder, in the launcher's own process on every platform
// (in place of "xcopy /S /Y"), so that it answers what it copied.
#include <filesystem>
#include <system_error>

#include "launcher/base/file.h"
#include "launcher/base/path.h"
#include "launcher/utils/file_copy.h"
#include "launcher/utils/hidden_entry.h"
#include "launcher/utils/platform.h"
#include "launcher/utils/tree_copy.h"

namespace vm {

namespace fs = std::filesystem;

namespace {

Error fsError(const std::string& what, const fs::path& path, const std::error_code& ec) {
  return makeError(what + " " + path::toUtf8(path) + ": " + ec.message());
}

// Visits every file the copy takes below `from` and every folder it looks into, with its path,
// its path relative to the top (`prefix` followed by its name) and whether it is a folder.
template <class Visit>
Result<void> walkFiles(const fs::path& from, const std::string& prefix, Visit& visit) {
  std::error_code ec;
  fs::directory_iterator it(from, ec);
  if (ec) return fsError("list", from, ec);
  for (const fs::directory_iterator end; it != end; it.increment(ec)) {
    if (ec) return fsError("list", from, ec);
    const fs::path& source = it->path();
    if (isHiddenEntry(source)) continue;
    // The entry's own type: a symbolic link is never followed, whatever it points at.
    const fs::file_status st = it->symlink_status(ec);
    if (ec) return fsError("stat", source, ec);
    const std::string relative = prefix + path::toUtf8(source.filename());
    if (fs::is_directory(st)) {
      if (auto r = visit(source, relative, true); !r) return r;
      if (auto r = walkFiles(source, relative + "/", visit); !r) return r;
    } else if (fs::is_regular_file(st)) {
      if (auto r = visit(source, relative, false); !r) return r;
    }
    // Links, sockets, pipes and devices are not part of an installation: skipped.
  }
  if (ec) return fsError("list", from, ec);
  return {};
}

}  // namespace

Result<TreeCopyListing> listTreeCopy(const std::string& from) {
  TreeCopyListing listing;
  auto add = [&](const fs::path&, const std::string& relative, bool folder) -> Result<void> {
    (folder ? listing.folders : listing.files).push_back(relative);
    return {};
  };
  if (auto r = walkFiles(path::fromUtf8(from), "", add); !r) return r.error();
  return listing;
}

Result<std::vector<std::string>> Platform::copyTree(const std::string& from,
                                                    const std::string& to) {
  std::error_code ec;
  if (!fs::is_directory(path::fromUtf8(from), ec))
    return makeError("copy " + from + ": not a folder");
  // Target folders are made only when a file lands in them, so empty source folders (and
  // folders that hold nothing but hidden files) leave no trace at the target.
  const fs::path target = path::fromUtf8(to);
  fs::path made;
  std::vector<std::string> copied;
  auto copy = [&](const fs::path& source, const std::string& relative,
                  bool folder) -> Result<void> {
    if (folder) return {};
    const fs::path file = (target / path::fromUtf8(relative)).make_preferred();
    if (file.parent_path() != made) {
      if (auto r = file::makeFolders(path::toUtf8(file.parent_path())); !r) return r.error();
      made = file.parent_path();
    }
    if (auto r = copyFileKeepingTime(path::toUtf8(source), path::toUtf8(file)); !r) return r;
    copied.push_back(relative);
    return {};
  };
  if (auto r = walkFiles(path::fromUtf8(from), "", copy); !r) return r.error();
  return copied;
}

}  // namespace vm
