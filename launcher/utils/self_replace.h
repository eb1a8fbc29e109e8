#pragma once
// The self-update facility: puts new content in place of an executable's file (normally the
// running one) so that the next start runs it, while the running process goes on with its old
// code. Either the file holds exactly the new content afterwards, or it is as it was.
#include <functional>
#include <string>

#include "launcher/base/file.h"
#include "launcher/base/result.h"

namespace vm::selfreplace {

// The two steps of the swap that move files; tests replace one to make the swap fail. Each
// answers 0 on success; else -1 with errno set (POSIX) or the system's error code (Windows).
// `link` keeps the target in place while the old file gets a second name; where that cannot
// work (Windows, whose running executable cannot be replaced while it keeps its name) it
// always fails and the old file is renamed aside instead. `rename` replaces an existing target.
struct FileOps {
  std::function<int(const char* from, const char* to)> link;
  std::function<int(const char* from, const char* to)> rename;
};
FileOps systemFileOps();

// Replaces `target` by the content of the open file, read by position from its start to its end.
// The new content is written beside the target (same file system) with the target's permission
// bits and flushed; the old file is set aside under a unique hidden name, the new one moved in
// and the folder flushed. When the swap fails the old file is put back and the error returned.
Result<void> apply(const file::File& content, const std::string& target,
                   const FileOps& ops = systemFileOps());

// Removes what earlier replacements of `target` left beside it (old files set aside, staging
// files of an interrupted run), never the file this process runs from.
void removeLeftovers(const std::string& target);

// The hidden name prefixes used beside `target`: old files and staging files.
std::string asidePrefix(const std::string& target);
std::string stagingPrefix(const std::string& target);

}  // namespace vm::selfreplace
