// The tree copy behind moving the data folder, in the launcher's own process on every platform
// (in place of "xcopy /S /Y"), so that it answers what it copied.
#include <filesystem>
#include <system_error>

#include "launcher/base/file.h"
#include "launcher/base/path.h"
#include "launcher/utils/file_copy.h"
#include "launcher/utils/hidden_entry.h"
#include "launcher/utils/platform.h"

namespace vm {

namespace fs = std::filesystem;

namespace {

Error fsError(const std::string& what, const fs::path& path, const std::error_code& ec) {
  return makeError(what + " " + path::toUtf8(path) + ": " + ec.message());
}

// Target folders are made only when a file lands in them, so empty source folders (and folders
// that hold nothing but hidden files) leave no trace at the target. Each file copied is added
// to `copied` as `prefix` followed by its name.
Result<void> copyFolder(const fs::path& from, const fs::path& to, const std::string& prefix,
                        std::vector<std::string>& copied) {
  std::error_code ec;
  fs::directory_iterator it(from, ec);
  if (ec) return fsError("list", from, ec);
  bool targetReady = false;
  for (const fs::directory_iterator end; it != end; it.increment(ec)) {
    if (ec) return fsError("list", from, ec);
    const fs::path& source = it->path();
    if (isHiddenEntry(source)) continue;
    // The entry's own type: a symbolic link is never followed, whatever it points at.
    const fs::file_status st = it->symlink_status(ec);
    if (ec) return fsError("stat", source, ec);
    const fs::path target = to / source.filename();
    const std::string relative = prefix + path::toUtf8(source.filename());
    if (fs::is_directory(st)) {
      if (auto r = copyFolder(source, target, relative + "/", copied); !r) return r;
    } else if (fs::is_regular_file(st)) {
      if (!targetReady) {
        if (auto r = file::makeFolders(path::toUtf8(to)); !r) return r.error();
        targetReady = true;
      }
      if (auto r = copyFileKeepingTime(path::toUtf8(source), path::toUtf8(target)); !r) return r;
      copied.push_back(relative);
    }
    // Links, sockets, pipes and devices are not part of an installation: skipped.
  }
  if (ec) return fsError("list", from, ec);
  return {};
}

}  // namespace

Result<std::vector<std::string>> Platform::copyTree(const std::string& from,
                                                    const std::string& to) {
  std::error_code ec;
  if (!fs::is_directory(path::fromUtf8(from), ec))
    return makeError("copy " + from + ": not a folder");
  std::vector<std::string> copied;
  if (auto r = copyFolder(path::fromUtf8(from), path::fromUtf8(to), "", copied); !r)
    return r.error();
  return copied;
}

}  // namespace vm
