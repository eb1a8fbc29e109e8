/*
 * Supplies the POSIX side of self-replacement: the link and rename calls the swap runs on, the
 * errno text behind a failed one, and the sweep that deletes old and staging files beside a
 * target.
 */
#include "launcher/utils/self_replace.h"

#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <filesystem>

#include "launcher/base/file.h"
#include "launcher/utils/self_replace_parts.h"

namespace vm::selfreplace {

namespace fs = std::filesystem;

namespace detail {

// The calls answer -1 whatever went wrong, so the argument is ignored; another system call made in
// between could overwrite errno.
int failureCode(int) {
  return errno;
}
std::string failureText(int code) {
  return std::strerror(code);
}

}  // namespace detail

FileOps systemFileOps() {
  return {[](const char* a, const char* b) { return ::link(a, b); },
          [](const char* a, const char* b) { return ::rename(a, b); }};
}

void removeLeftovers(const std::string& target) {
  const fs::path folder = fs::path(target).parent_path();
  const std::string aside = fs::path(asidePrefix(target)).filename().string();
  const std::string staging = fs::path(stagingPrefix(target)).filename().string();
  const auto self = file::status("/proc/self/exe");
  std::error_code ec;
  // With the error_code overloads a folder that cannot be read ends the sweep instead of throwing.
  for (fs::directory_iterator it(folder, ec), end; !ec && it != end; it.increment(ec)) {
    const std::string name = it->path().filename().string();
    if (!name.starts_with(aside) && !name.starts_with(staging)) continue;
    const auto st = file::linkStatus(it->path().string());
    if (!st || st->kind != file::Kind::Regular) continue;
    // Compares file identity, not names: this process may still run from an old file that was set
    // aside.
    if (self && st->sameFileAs(*self)) continue;
    (void)file::removeFile(it->path().string());
  }
}

}  // namespace vm::selfreplace
