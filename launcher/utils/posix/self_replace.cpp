#include "launcher/utils/self_replace.h"

#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <filesystem>

#include "launcher/base/file.h"
#include "launcher/utils/self_replace_parts.h"

namespace vm::selfreplace {

namespace fs = std::filesystem;

namespace {

using detail::randomSuffix;
using detail::writeStaging;

std::string errnoText(const std::string& what, int err) {
  return what + ": " + std::strerror(err);
}

}  // namespace

FileOps systemFileOps() {
  return {[](const char* a, const char* b) { return ::link(a, b); },
          [](const char* a, const char* b) { return ::rename(a, b); }};
}

Result<void> apply(const file::File& content, const std::string& target, const FileOps& ops) {
  auto st = file::status(target);
  if (!st) return st.error();
  if (st->kind != file::Kind::Regular) return makeError(target + ": not a regular file");
  // Permission bits only: a replaced file never inherits set-user-id or set-group-id.
  auto staging = writeStaging(content, target, st->permissions & 0777);
  if (!staging) return staging.error();

  // Set the old file aside. A hard link keeps the target in place until the new file replaces
  // it in one rename; where links are not supported the old file is moved aside instead.
  std::string aside;
  bool movedAside = false;
  for (int attempt = 0;; ++attempt) {
    aside = asidePrefix(target) + randomSuffix();
    if (ops.link(target.c_str(), aside.c_str()) == 0) break;
    if (errno == EEXIST && attempt < 8) continue;
    if (!file::exists(aside) && ops.rename(target.c_str(), aside.c_str()) == 0) {
      movedAside = true;
      break;
    }
    const int err = errno;
    (void)file::removeFile(*staging);
    return makeError(errnoText("set aside " + target, err));
  }

  if (ops.rename(staging->c_str(), target.c_str()) != 0) {
    const int err = errno;
    std::string message = errnoText("replace " + target, err);
    if (movedAside && ops.rename(aside.c_str(), target.c_str()) != 0)
      message += "; " + errnoText("restore failed, old file kept as " + aside, errno);
    else if (!movedAside)
      (void)file::removeFile(aside);
    (void)file::removeFile(*staging);
    return makeError(message);
  }
  // The swap has happened either way; a folder that cannot be flushed changes nothing.
  (void)file::flushFolder(fs::path(target).parent_path().string());
  return {};
}

void removeLeftovers(const std::string& target) {
  const fs::path folder = fs::path(target).parent_path();
  const std::string aside = fs::path(asidePrefix(target)).filename().string();
  const std::string staging = fs::path(stagingPrefix(target)).filename().string();
  const auto self = file::status("/proc/self/exe");
  std::error_code ec;
  for (fs::directory_iterator it(folder, ec), end; !ec && it != end; it.increment(ec)) {
    const std::string name = it->path().filename().string();
    if (!name.starts_with(aside) && !name.starts_with(staging)) continue;
    const auto st = file::linkStatus(it->path().string());
    if (!st || st->kind != file::Kind::Regular) continue;
    if (self && st->sameFileAs(*self)) continue;
    (void)file::removeFile(it->path().string());
  }
}

}  // namespace vm::selfreplace
