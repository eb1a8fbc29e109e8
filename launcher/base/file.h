#pragma once
// The file layer: every file and folder operation of the backend goes through here. Paths are
// UTF-8 text at this interface; an implementation converts them to what its system takes (the
// POSIX one passes them on, a Windows one turns them into UTF-16 in one place). Handles are
// opened close-on-exec, so a started game inherits none of them.
#include <cstddef>
#include <cstdint>
#include <functional>
#include <string>
#include <string_view>

#include "launcher/base/result.h"

namespace vm::file {

enum class Kind { Regular, Folder, Link, Other };

// A modification time to the nanosecond.
struct Time {
  int64_t seconds = 0;
  int32_t nanos = 0;
  bool operator==(const Time&) const = default;
};

struct Status {
  Kind kind = Kind::Other;
  uint64_t size = 0;
  Time modified;
  uint64_t links = 1;        // hard links to the file
  uint32_t permissions = 0;  // the permission bits (07777) where the system has them
  bool ownedByUser = true;   // the file belongs to the user the launcher runs as
  uint64_t device = 0;       // with `inode`: the same pair means the same file
  uint64_t inode = 0;
  bool sameFileAs(const Status& other) const {
    return device == other.device && inode == other.inode;
  }
};

// How a file is opened for writing.
enum class Create {
  Truncate,         // create or empty an existing file (a link at the path is followed)
  TruncateNoLink,   // the same, but a link at the path is refused, never followed
  Exclusive,        // a new file: anything already at the path (a link too) fails the open
  ReadWriteNoLink,  // open for reading and writing, created when missing, never through a link
  TruncatePrivate,  // as Truncate, but only the launcher's user may read or write the file
};

// An owned open file, closed when it goes out of scope.
class File {
 public:
  using Native = intptr_t;  // the system's handle, for the platform layer only
  static constexpr Native kNone = -1;

  File() = default;
  explicit File(Native native) : native_(native) {}
  ~File() { (void)close(); }
  File(File&& other) noexcept : native_(other.release()) {}
  File& operator=(File&& other) noexcept;
  File(const File&) = delete;
  File& operator=(const File&) = delete;

  explicit operator bool() const { return native_ != kNone; }
  Native native() const { return native_; }
  Native release() {
    const Native n = native_;
    native_ = kNone;
    return n;
  }

  // Reads up to `size` bytes at the current position; 0 at the end.
  Result<size_t> read(void* data, size_t size);
  // Reads up to `size` bytes at `offset`, leaving the position alone; fewer only at the end.
  Result<size_t> readAt(void* data, size_t size, uint64_t offset) const;
  // Writes everything (short writes and interruptions are retried).
  Result<void> writeAll(const void* data, size_t size);
  Result<void> writeAll(std::string_view text) { return writeAll(text.data(), text.size()); }
  Result<void> truncate(uint64_t size);
  // The data and the file's size on the disk, not just in the system's cache.
  Result<void> flush();
  // Starts writing the file's data to the disk without waiting for it, so that a flush of many
  // files after it overlaps their writes instead of waiting for each in turn. With a range only
  // `length` bytes from `offset` (a length of 0: to the end), so a file being written can send
  // its finished part on the way.
  void startFlush(uint64_t offset = 0, uint64_t length = 0);
  Result<Status> status() const;
  // Modification time (the access time is set to the same).
  Result<void> setModified(Time time);
  // Permission bits (07777); a system without them ignores the call.
  Result<void> setPermissions(uint32_t bits);
  // Tells the system the file will be read front to back once.
  void adviseSequential();
  // Closes now, so a late write error (a full disk, a network volume) is seen.
  Result<void> close();

 private:
  Native native_ = kNone;
};

Result<File> openRead(const std::string& path);
// Reading, but a link at the path is refused.
Result<File> openReadNoLink(const std::string& path);
// Mode bits for a new file are 0755 (the game's files include executables).
Result<File> openWrite(const std::string& path, Create how);

// Status of the path; a link is reported as a link, never followed.
Result<Status> linkStatus(const std::string& path);
// Status of what the path names (links followed).
Result<Status> status(const std::string& path);
bool exists(const std::string& path);
// Whether a status query of the path (links followed) says nothing is there; a query that
// fails for any other reason does not count as absence.
bool absent(const std::string& path);

// Creates the folder and its missing parents (mode 0755); answers whether it created the last
// one. An existing folder is success and keeps its mode.
Result<bool> makeFolders(const std::string& path);
Result<void> removeFile(const std::string& path);
// Removes a folder only when it is empty; a folder that holds anything is an error.
Result<void> removeEmptyFolder(const std::string& path);
// Removes a folder tree; links inside are removed, never followed. A missing path is success.
Result<void> removeTree(const std::string& path);
Result<void> rename(const std::string& from, const std::string& to);
// Flushes a folder's entries (a rename or a new file in it) to the disk.
Result<void> flushFolder(const std::string& path);

// The folder part of `path` ("." when it has none), cut at the system's separators.
std::string parentFolder(const std::string& path);

// The whole content of a file of at most maxBytes (a larger file is an error). The string keeps
// at least kReadWholeSlack bytes of room after the content when the file did not grow meanwhile.
inline constexpr size_t kReadWholeSlack = 64;
Result<std::string> readWhole(const std::string& path, size_t maxBytes);
// Writes through a new temporary file beside the target (created exclusively, never through a
// link), flushed and renamed into place, then flushes the folder: a crash leaves either the old
// or the new content.
Result<void> replaceAtomically(const std::string& path, std::string_view content);
// The same with the content written by `write` into the open temporary file, so that a large
// content need not be held whole; an error from `write` leaves the old file in place.
Result<void> replaceAtomically(const std::string& path,
                               const std::function<Result<void>(File&)>& write);
// The temporary name replaceAtomically uses for `path` in this process.
std::string temporaryNameFor(const std::string& path);
// Removes what earlier processes left of replaceAtomically's temporaries for `path`: regular
// files and links (the link itself, never its target) with the name temporaryNameFor gives in
// another process. Anything else of a similar name stays.
Result<void> removeStaleTemporaries(const std::string& path);

// A new file named `prefix`, random characters and `suffix`, created exclusively (never through
// a link) for reading and writing with permission bits 0600.
struct UniqueFile {
  File file;
  std::string path;
};
Result<UniqueFile> createUnique(const std::string& prefix, const std::string& suffix = {});

// A folder opened once, so queries below it resolve only the relative part of a path.
class Folder {
 public:
  explicit Folder(const std::string& path);
  ~Folder();
  Folder(const Folder&) = delete;
  Folder& operator=(const Folder&) = delete;
  bool isOpen() const;
  // Status of `relative` below the folder (links followed, as opening the file would).
  Result<Status> status(const std::string& relative) const;
  // Removes a file (never a folder; a link itself, not its target).
  Result<void> removeFile(const std::string& relative) const;

 private:
  std::string path_;
  File::Native native_ = File::kNone;
  // The user the launcher runs as, asked once rather than for every status of a large folder.
  uint32_t user_ = 0;
};

}  // namespace vm::file
