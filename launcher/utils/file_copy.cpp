#include "launcher/utils/file_copy.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <memory>

namespace vm {

namespace {

Error sysError(const std::string& what, int err = errno) {
  return makeError(what + ": " + std::strerror(err));
}

class Fd {
 public:
  explicit Fd(int fd) : fd_(fd) {}
  ~Fd() {
    if (fd_ >= 0) ::close(fd_);
  }
  Fd(const Fd&) = delete;
  Fd& operator=(const Fd&) = delete;
  int get() const { return fd_; }
  // Closes now so that a late write error (NFS, full disk) is seen.
  int close() {
    const int rc = ::close(fd_);
    fd_ = -1;
    return rc;
  }

 private:
  int fd_;
};

int openTarget(const std::string& to) {
  const int flags = O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC | O_NOFOLLOW;
  int fd = ::open(to.c_str(), flags, 0755);
  if (fd < 0 && errno == ELOOP) {
    // A link at the target would redirect the write elsewhere; put a plain file in its place.
    if (::unlink(to.c_str()) == 0) fd = ::open(to.c_str(), flags, 0755);
  }
  return fd;
}

Result<void> copyWithTime(const std::string& from, const std::string& to, bool keepTime) {
  Fd in(::open(from.c_str(), O_RDONLY | O_CLOEXEC));
  if (in.get() < 0) return sysError("open " + from);
  struct stat src {};
  if (::fstat(in.get(), &src) != 0) return sysError("stat " + from);
  if (S_ISDIR(src.st_mode)) return makeError("open " + from + ": is a folder");

  struct stat dst {};
  if (::stat(to.c_str(), &dst) == 0 && dst.st_dev == src.st_dev && dst.st_ino == src.st_ino)
    return makeError("copy " + from + " to " + to + ": source and target are the same file");

  Fd out(openTarget(to));
  if (out.get() < 0) return sysError("create " + to);

  // Sized to the file (within bounds) and left uninitialised: a tree copy of many small files
  // should not pay for clearing a large buffer each time.
  const size_t size = static_cast<size_t>(std::clamp<off_t>(src.st_size, 4096, 1 << 20));
  std::unique_ptr<char[]> buf(new char[size]);
  for (;;) {
    const ssize_t n = ::read(in.get(), buf.get(), size);
    if (n < 0) {
      if (errno == EINTR) continue;
      return sysError("read " + from);
    }
    if (n == 0) break;
    size_t off = 0;
    while (off < static_cast<size_t>(n)) {
      const ssize_t w = ::write(out.get(), buf.get() + off, static_cast<size_t>(n) - off);
      if (w < 0) {
        if (errno == EINTR) continue;
        return sysError("write " + to);
      }
      off += static_cast<size_t>(w);
    }
  }
  if (keepTime) {
    const struct timespec times[2] = {src.st_atim, src.st_mtim};
    if (::futimens(out.get(), times) != 0) return sysError("set time of " + to);
  }
  if (out.close() != 0) return sysError("close " + to);
  return {};
}

}  // namespace

Result<void> copyFile(const std::string& from, const std::string& to) {
  return copyWithTime(from, to, false);
}

Result<void> copyFileKeepingTime(const std::string& from, const std::string& to) {
  return copyWithTime(from, to, true);
}

}  // namespace vm
