#include "launcher/utils/self_replace.h"

#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <filesystem>
#include <random>

#include "launcher/utils/unique_fd.h"

namespace vm::selfreplace {

namespace fs = std::filesystem;

namespace {

std::string errnoText(const std::string& what, int err) {
  return what + ": " + std::strerror(err);
}

std::string randomSuffix() {
  std::random_device rd;
  const uint64_t v = (static_cast<uint64_t>(rd()) << 32) ^ rd();
  char buf[17];
  std::snprintf(buf, sizeof buf, "%016llx", static_cast<unsigned long long>(v));
  return buf;
}

Result<void> copyAll(int from, int to) {
  std::string buf(256 * 1024, '\0');
  off_t offset = 0;
  for (;;) {
    ssize_t n = ::pread(from, buf.data(), buf.size(), offset);
    if (n < 0 && errno == EINTR) continue;
    if (n < 0) return makeError(errnoText("read new content", errno));
    if (n == 0) return {};
    offset += n;
    const char* p = buf.data();
    while (n > 0) {
      const ssize_t w = ::write(to, p, static_cast<size_t>(n));
      if (w < 0 && errno == EINTR) continue;
      if (w < 0) return makeError(errnoText("write new content", errno));
      p += w;
      n -= w;
    }
  }
}

// Writes the staging file beside the target; answers its path.
Result<std::string> writeStaging(int contentFd, const std::string& target, mode_t mode) {
  std::string path = stagingPrefix(target) + "XXXXXX";
  UniqueFd out(::mkostemp(path.data(), O_CLOEXEC));
  if (!out) return makeError(errnoText("create " + path, errno));
  auto fail = [&](Error e) -> Result<std::string> {
    ::unlink(path.c_str());
    return e;
  };
  if (auto r = copyAll(contentFd, out.get()); !r) return fail(r.error());
  if (::fchmod(out.get(), mode) != 0) return fail(makeError(errnoText("chmod", errno)));
  if (::fsync(out.get()) != 0) return fail(makeError(errnoText("flush new content", errno)));
  if (::close(out.release()) != 0) return fail(makeError(errnoText("close new content", errno)));
  return path;
}

void syncFolder(const std::string& folder) {
  UniqueFd dir(::open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
  // The swap has happened either way; a folder that cannot be flushed changes nothing.
  if (dir) (void)::fsync(dir.get());
}

bool exists(const std::string& path) {
  struct stat st {};
  return ::lstat(path.c_str(), &st) == 0 || errno != ENOENT;
}

}  // namespace

FileOps systemFileOps() {
  return {[](const char* a, const char* b) { return ::link(a, b); },
          [](const char* a, const char* b) { return ::rename(a, b); }};
}

std::string asidePrefix(const std::string& target) {
  const fs::path p(target);
  return (p.parent_path() / ("." + p.filename().string() + ".old-")).string();
}

std::string stagingPrefix(const std::string& target) {
  const fs::path p(target);
  return (p.parent_path() / ("." + p.filename().string() + ".new-")).string();
}

Result<void> apply(int contentFd, const std::string& target, const FileOps& ops) {
  struct stat st {};
  if (::stat(target.c_str(), &st) != 0) return makeError(errnoText(target, errno));
  if (!S_ISREG(st.st_mode)) return makeError(target + ": not a regular file");
  // Permission bits only: a replaced file never inherits set-user-id or set-group-id.
  auto staging = writeStaging(contentFd, target, st.st_mode & 0777);
  if (!staging) return staging.error();

  // Set the old file aside. A hard link keeps the target in place until the new file replaces
  // it in one rename; where links are not supported the old file is moved aside instead.
  std::string aside;
  bool movedAside = false;
  for (int attempt = 0;; ++attempt) {
    aside = asidePrefix(target) + randomSuffix();
    if (ops.link(target.c_str(), aside.c_str()) == 0) break;
    if (errno == EEXIST && attempt < 8) continue;
    if (!exists(aside) && ops.rename(target.c_str(), aside.c_str()) == 0) {
      movedAside = true;
      break;
    }
    const int err = errno;
    ::unlink(staging->c_str());
    return makeError(errnoText("set aside " + target, err));
  }

  if (ops.rename(staging->c_str(), target.c_str()) != 0) {
    const int err = errno;
    std::string message = errnoText("replace " + target, err);
    if (movedAside && ops.rename(aside.c_str(), target.c_str()) != 0)
      message += "; " + errnoText("restore failed, old file kept as " + aside, errno);
    else if (!movedAside)
      ::unlink(aside.c_str());
    ::unlink(staging->c_str());
    return makeError(message);
  }
  syncFolder(fs::path(target).parent_path().string());
  return {};
}

void removeLeftovers(const std::string& target) {
  const fs::path folder = fs::path(target).parent_path();
  const std::string aside = fs::path(asidePrefix(target)).filename().string();
  const std::string staging = fs::path(stagingPrefix(target)).filename().string();
  struct stat self {};
  const bool haveSelf = ::stat("/proc/self/exe", &self) == 0;
  std::error_code ec;
  for (fs::directory_iterator it(folder, ec), end; !ec && it != end; it.increment(ec)) {
    const std::string name = it->path().filename().string();
    if (!name.starts_with(aside) && !name.starts_with(staging)) continue;
    struct stat st {};
    if (::lstat(it->path().c_str(), &st) != 0 || !S_ISREG(st.st_mode)) continue;
    if (haveSelf && st.st_dev == self.st_dev && st.st_ino == self.st_ino) continue;
    ::unlink(it->path().c_str());
  }
}

}  // namespace vm::selfreplace
