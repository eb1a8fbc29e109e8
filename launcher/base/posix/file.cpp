// The file layer on POSIX systems: UTF-8 paths go to the system as they are.
#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>

#include "launcher/base/file.h"

namespace vm::file {

namespace {

// The default argument takes errno at the call, so call this before any cleanup that might
// overwrite it.
Error sysError(const std::string& what, int err = errno) {
  Error e = makeError(what + ": " + std::strerror(err));
  // A used-up quota counts as a full disk, so callers can test one flag instead of the message.
  e.noSpace = err == ENOSPC || err == EDQUOT;
  return e;
}

int fdOf(File::Native n) {
  return static_cast<int>(n);
}

// Kind::Link can only come out when the caller queried without following links; after stat or
// fstat a link is already resolved. The default asks the system for the user on each call, which
// Folder avoids by passing its stored id.
Status statusFrom(const struct stat& st, uid_t user = ::geteuid()) {
  Status s;
  if (S_ISREG(st.st_mode))
    s.kind = Kind::Regular;
  else if (S_ISDIR(st.st_mode))
    s.kind = Kind::Folder;
  else if (S_ISLNK(st.st_mode))
    s.kind = Kind::Link;
  else
    s.kind = Kind::Other;
  s.size = static_cast<uint64_t>(st.st_size);
  s.modified = {static_cast<int64_t>(st.st_mtim.tv_sec), static_cast<int32_t>(st.st_mtim.tv_nsec)};
  s.links = static_cast<uint64_t>(st.st_nlink);
  // The mask drops the file type bits that share st_mode: 0100644 becomes 0644.
  s.permissions = static_cast<uint32_t>(st.st_mode & 07777);
  s.ownedByUser = st.st_uid == user;
  s.device = static_cast<uint64_t>(st.st_dev);
  s.inode = static_cast<uint64_t>(st.st_ino);
  return s;
}

// `mode` matters only when the open creates the file, and the process umask still takes bits away:
// 0755 under a umask of 077 gives 0700.
Result<File> openWith(const std::string& path, int flags, const char* what, mode_t mode = 0755) {
  for (;;) {
    const int fd = ::open(path.c_str(), flags | O_CLOEXEC, mode);
    if (fd >= 0) return File(fd);
    if (errno == EINTR) continue;
    return sysError(std::string(what) + " " + path);
  }
}

// Removes what is at `fd`/`name` without following links; folders are emptied first.
Result<void> removeAt(int dirFd, const std::string& name, const std::string& shown) {
  struct stat st {};
  // Without AT_SYMLINK_NOFOLLOW a link to a folder would look like a folder, and its target would
  // be emptied.
  if (::fstatat(dirFd, name.c_str(), &st, AT_SYMLINK_NOFOLLOW) != 0) {
    // Already gone is success, both for removeTree's own path and for an entry that vanished after
    // readdir listed it.
    if (errno == ENOENT) return {};
    return sysError("stat " + shown);
  }
  if (!S_ISDIR(st.st_mode)) {
    if (::unlinkat(dirFd, name.c_str(), 0) != 0 && errno != ENOENT)
      return sysError("remove " + shown);
    return {};
  }
  // O_NOFOLLOW covers the moment since the query above: if a link has replaced the folder, the
  // open fails instead of leading out of the tree.
  const int sub = ::openat(dirFd, name.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
  if (sub < 0) return sysError("open " + shown);
  // On success the stream owns `sub` and closedir closes it; only on failure must it be closed by
  // hand.
  DIR* dir = ::fdopendir(sub);
  if (!dir) {
    // Built before the close, which could change errno.
    Error e = sysError("open " + shown);
    ::close(sub);
    return e;
  }
  Result<void> result;
  while (struct dirent* entry = ::readdir(dir)) {
    const std::string child = entry->d_name;
    if (child == "." || child == "..") continue;
    // The child is resolved against the open folder, while the joined path serves messages only.
    // Each level keeps its descriptor open during the recursion, so depth costs descriptors.
    if (auto r = removeAt(sub, child, shown + "/" + child); !r) {
      // Leaves the loop rather than the function, so that closedir still runs.
      result = r;
      break;
    }
  }
  ::closedir(dir);
  if (!result) return result;
  // The folder must be empty by now; an entry added meanwhile makes this fail and is reported.
  if (::unlinkat(dirFd, name.c_str(), AT_REMOVEDIR) != 0 && errno != ENOENT)
    return sysError("remove " + shown);
  return {};
}

}  // namespace

// One successful system read, which may return less than `size` before the end; only interruptions
// are retried.
Result<size_t> File::read(void* data, size_t size) {
  for (;;) {
    const ssize_t n = ::read(fdOf(native_), data, size);
    if (n >= 0) return static_cast<size_t>(n);
    if (errno != EINTR) return sysError("read");
  }
}

Result<size_t> File::readAt(void* data, size_t size, uint64_t offset) const {
  auto* out = static_cast<char*>(data);
  size_t got = 0;
  // Asking for 100 bytes at offset 80 of a 150-byte file gets 70, then a read of 0 ends the loop
  // and 70 is returned.
  while (got < size) {
    const ssize_t n =
        ::pread(fdOf(native_), out + got, size - got, static_cast<off_t>(offset + got));
    if (n < 0) {
      if (errno == EINTR) continue;
      // Bytes read before the error are in the buffer, but their count is not reported.
      return sysError("read");
    }
    if (n == 0) break;
    got += static_cast<size_t>(n);
  }
  return got;
}

// After an error part of the data may already be in the file, and the position has moved past it.
Result<void> File::writeAll(const void* data, size_t size) {
  const auto* in = static_cast<const char*>(data);
  while (size > 0) {
    const ssize_t n = ::write(fdOf(native_), in, size);
    if (n < 0) {
      if (errno == EINTR) continue;
      return sysError("write");
    }
    in += n;
    size -= static_cast<size_t>(n);
  }
  return {};
}

// The position stays where it was, so after shrinking a file the next write can land beyond its
// end and leave a gap of zeros.
Result<void> File::truncate(uint64_t size) {
  if (::ftruncate(fdOf(native_), static_cast<off_t>(size)) != 0) return sysError("truncate");
  return {};
}

Result<void> File::flush() {
  if (::fsync(fdOf(native_)) != 0) return sysError("flush");
  return {};
}

// This is only a hint, so its result is dropped and flush is still needed for durability. Outside
// Linux it does nothing.
void File::startFlush(uint64_t offset, uint64_t length) {
#ifdef __linux__
  (void)::sync_file_range(fdOf(native_), static_cast<off_t>(offset), static_cast<off_t>(length),
                          SYNC_FILE_RANGE_WRITE);
#else
  (void)offset;
  (void)length;
#endif
}

Result<Status> File::status() const {
  struct stat st {};
  if (::fstat(fdOf(native_), &st) != 0) return sysError("stat");
  return statusFrom(st);
}

Result<void> File::setModified(Time time) {
  // futimens takes the access time first and the modification time second.
  const struct timespec times[2] = {{static_cast<time_t>(time.seconds), time.nanos},
                                    {static_cast<time_t>(time.seconds), time.nanos}};
  if (::futimens(fdOf(native_), times) != 0) return sysError("set time");
  return {};
}

// Unlike the mode given to open, these bits are not reduced by the umask.
Result<void> File::setPermissions(uint32_t bits) {
  if (::fchmod(fdOf(native_), static_cast<mode_t>(bits & 07777)) != 0)
    return sysError("set permissions");
  return {};
}

void File::adviseSequential() {
  (void)::posix_fadvise(fdOf(native_), 0, 0, POSIX_FADV_SEQUENTIAL);
}

Result<void> File::close() {
  if (native_ == kNone) return {};
  // release() clears the handle first, so a second close or the destructor does nothing, even when
  // this close fails.
  const int fd = fdOf(release());
  // The descriptor is gone after close whatever it answers, so EINTR is not retried.
  if (::close(fd) != 0 && errno != EINTR) return sysError("close");
  return {};
}

// "a/b" gives "a", "/a" gives "/", "a" gives ".", and a trailing slash counts as a cut: "a/b/"
// gives "a/b".
std::string parentFolder(const std::string& path) {
  const size_t slash = path.find_last_of('/');
  if (slash == std::string::npos) return ".";
  if (slash == 0) return "/";
  return path.substr(0, slash);
}

Result<File> openRead(const std::string& path) {
  return openWith(path, O_RDONLY, "open");
}

// O_NOFOLLOW looks at the last part of the path only; links among its parent folders are still
// followed.
Result<File> openReadNoLink(const std::string& path) {
  return openWith(path, O_RDONLY | O_NOFOLLOW, "open");
}

Result<File> openWrite(const std::string& path, Create how) {
  switch (how) {
    case Create::Truncate:
      return openWith(path, O_WRONLY | O_CREAT | O_TRUNC, "create");
    case Create::TruncateNoLink:
      return openWith(path, O_WRONLY | O_CREAT | O_TRUNC | O_NOFOLLOW, "create");
    case Create::Exclusive:
      return openWith(path, O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW, "create");
    case Create::ReadWriteNoLink:
      // No O_TRUNC here: existing content is kept and the position starts at 0.
      return openWith(path, O_RDWR | O_CREAT | O_NOFOLLOW, "create");
    case Create::TruncatePrivate: {
      // Creating with 0600 means a new file is never open to others, not even before the fchmod
      // below.
      auto opened = openWith(path, O_WRONLY | O_CREAT | O_TRUNC, "create", 0600);
      // A file that existed keeps its mode through open; it becomes private as well.
      if (opened && ::fchmod(fdOf(opened->native()), 0600) != 0) return sysError("chmod " + path);
      return opened;
    }
  }
  // Each enumerator returns above, so only a value cast from outside the enum arrives here.
  return makeError("create " + path + ": unknown mode");
}

Result<Status> linkStatus(const std::string& path) {
  struct stat st {};
  if (::lstat(path.c_str(), &st) != 0) return sysError("stat " + path);
  return statusFrom(st);
}

Result<Status> status(const std::string& path) {
  struct stat st {};
  if (::stat(path.c_str(), &st) != 0) return sysError("stat " + path);
  return statusFrom(st);
}

// lstat makes a dangling link count as existing, while absent() follows it and finds nothing, so
// both can be true for one path.
bool exists(const std::string& path) {
  struct stat st {};
  return ::lstat(path.c_str(), &st) == 0;
}

bool absent(const std::string& path) {
  struct stat st {};
  // A parent that is a file gives ENOTDIR, not ENOENT, and so does not count as absent.
  return ::stat(path.c_str(), &st) != 0 && errno == ENOENT;
}

Result<bool> makeFolders(const std::string& path) {
  if (path.empty()) return makeError("create folder: empty path");
  struct stat st {};
  if (::stat(path.c_str(), &st) == 0) {
    if (S_ISDIR(st.st_mode)) return false;
    return makeError("create folder " + path + ": not a folder");
  }
  const std::string parent = parentFolder(path);
  // The recursion ends at "." or "/" or at a folder that exists. For "a/b/c" with nothing there,
  // "a" is made first, then "a/b", then the folder itself.
  if (parent != path && parent != "." && parent != "/") {
    if (auto r = makeFolders(parent); !r) return r.error();
  }
  if (::mkdir(path.c_str(), 0755) != 0) {
    // Another process may create the folder between the query and mkdir; that is success, but not
    // our creation.
    if (errno == EEXIST && ::stat(path.c_str(), &st) == 0 && S_ISDIR(st.st_mode)) return false;
    return sysError("create folder " + path);
  }
  return true;
}

// A missing file is an error here, unlike in removeTree.
Result<void> removeFile(const std::string& path) {
  if (::unlink(path.c_str()) != 0) return sysError("remove " + path);
  return {};
}

Result<void> removeEmptyFolder(const std::string& path) {
  if (::rmdir(path.c_str()) != 0) return sysError("remove " + path);
  return {};
}

Result<void> removeTree(const std::string& path) {
  // AT_FDCWD resolves a relative path against the current folder; an absolute path ignores it.
  return removeAt(AT_FDCWD, path, path);
}

// An existing file at `to` is replaced in one step, but both paths must be on the same file
// system.
Result<void> rename(const std::string& from, const std::string& to) {
  if (::rename(from.c_str(), to.c_str()) != 0) return sysError("rename " + from + " to " + to);
  return {};
}

Result<void> flushFolder(const std::string& path) {
  // A read-only handle is enough for fsync, and O_DIRECTORY refuses anything but a folder.
  auto folder = openWith(path.empty() ? "." : path, O_RDONLY | O_DIRECTORY, "open");
  if (!folder) return folder.error();
  return folder->flush();
}

// The name is the same for each call in a process, so two writers of one path would share it. For
// "a/b" in process 4120 it is "a/b.tmp-4120".
std::string temporaryNameFor(const std::string& path) {
  return path + ".tmp-" + std::to_string(::getpid());
}

Result<void> removeStaleTemporaries(const std::string& path) {
  const std::string folder = parentFolder(path);
  // Without a slash npos + 1 wraps to 0 and the whole path is the name.
  const std::string prefix = path.substr(path.find_last_of('/') + 1) + ".tmp-";
  const std::string own = prefix + std::to_string(::getpid());
  DIR* dir = ::opendir(folder.c_str());
  if (!dir) return sysError("open " + folder);
  const int dirFd = ::dirfd(dir);
  while (struct dirent* entry = ::readdir(dir)) {
    const std::string_view name = entry->d_name;
    // Our own temporary may be in use by a replacement under way in this process.
    if (!name.starts_with(prefix) || name == own) continue;
    const std::string_view pid = name.substr(prefix.size());
    // Only digits may follow the prefix: "b.tmp-12" goes on to the type check, "b.tmp-" and
    // "b.tmp-12a" stay.
    if (pid.empty() || pid.find_first_not_of("0123456789") != std::string_view::npos) continue;
    struct stat st {};
    // One entry that cannot be queried is passed over, so the rest still get cleaned.
    if (::fstatat(dirFd, entry->d_name, &st, AT_SYMLINK_NOFOLLOW) != 0) continue;
    if (!S_ISREG(st.st_mode) && !S_ISLNK(st.st_mode)) continue;
    // Without AT_REMOVEDIR a folder put there meanwhile is refused; a link goes, not its target.
    (void)::unlinkat(dirFd, entry->d_name, 0);
  }
  ::closedir(dir);
  return {};
}

Result<UniqueFile> createUnique(const std::string& prefix, const std::string& suffix) {
  std::string path = prefix + "XXXXXX" + suffix;
  // mkostemps writes the chosen characters over the X's inside `path`, so it then holds the real
  // name. The suffix length tells it where they stand.
  const int fd = ::mkostemps(path.data(), static_cast<int>(suffix.size()), O_CLOEXEC);
  if (fd < 0) return sysError("create " + path);
  return UniqueFile{File(fd), std::move(path)};
}

Folder::Folder(const std::string& path) : path_(path), user_(static_cast<uint32_t>(::geteuid())) {
  // O_PATH gives a handle that serves only as a starting point for the calls below and needs no
  // read permission on the folder. A failed open leaves -1, which is kNone, and shows only through
  // isOpen().
  const int fd = ::open(path.c_str(), O_PATH | O_DIRECTORY | O_CLOEXEC);
  native_ = fd;
}

Folder::~Folder() {
  if (native_ >= 0) ::close(fdOf(native_));
}

bool Folder::isOpen() const {
  return native_ >= 0;
}

Result<Status> Folder::status(const std::string& relative) const {
  struct stat st {};
  if (native_ < 0) return makeError("stat " + path_ + "/" + relative + ": folder not open");
  if (::fstatat(fdOf(native_), relative.c_str(), &st, 0) != 0)
    return sysError("stat " + path_ + "/" + relative);
  // Ownership is judged by the user id taken at construction.
  return statusFrom(st, static_cast<uid_t>(user_));
}

Result<void> Folder::removeFile(const std::string& relative) const {
  if (native_ < 0) return makeError("remove " + path_ + "/" + relative + ": folder not open");
  // unlinkat without AT_REMOVEDIR refuses folders, and removes a link rather than its target.
  if (::unlinkat(fdOf(native_), relative.c_str(), 0) != 0)
    return sysError("remove " + path_ + "/" + relative);
  return {};
}

}  // namespace vm::file
