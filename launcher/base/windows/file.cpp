// The file layer on Windows: UTF-8 paths become UTF-16 for the wide calls. Every handle is
// opened sharing read, write and delete, so a file the launcher reads can still be renamed or
// replaced (the self-update, a data folder move); no handle is inheritable.
#include <windows.h>

#include <climits>

#include "launcher/base/file.h"
#include "launcher/base/random.h"
#include "launcher/base/windows/system_error.h"
#include "launcher/base/windows/utf16.h"

namespace vm::file {

namespace {

constexpr DWORD kShareAll = FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE;
// 100 ns ticks from 1601-01-01 to 1970-01-01.
constexpr int64_t kEpochTicks = 116444736000000000LL;

HANDLE handleOf(File::Native n) {
  return reinterpret_cast<HANDLE>(n);
}

File::Native nativeOf(HANDLE h) {
  return reinterpret_cast<File::Native>(h);
}

bool isSeparator(char c) {
  return c == '/' || c == '\\';
}

// The path for a wide call; empty when the text is not valid UTF-8.
std::wstring widePath(const std::string& path) {
  return toUTF16Ptr(path);
}

Error badName(const std::string& what, const std::string& path) {
  return makeError(what + " " + path + ": not a valid UTF-8 name");
}

// Splits the ticks into whole seconds since 1970 and nanoseconds. The high and low halves are
// joined unsigned, then shifted to the 1970 epoch as a signed number, so that earlier times come
// out negative.
Time timeFrom(const FILETIME& ft) {
  const int64_t ticks =
      static_cast<int64_t>((static_cast<uint64_t>(ft.dwHighDateTime) << 32) | ft.dwLowDateTime) -
      kEpochTicks;
  int64_t seconds = ticks / 10'000'000;
  int64_t rest = ticks % 10'000'000;
  // Division rounds toward zero, but the nanoseconds must stay between 0 and 999,999,900. One tick
  // before 1970 gives 0 seconds and rest -1, which becomes -1 seconds and rest 9,999,999.
  if (rest < 0) {
    rest += 10'000'000;
    --seconds;
  }
  return {seconds, static_cast<int32_t>(rest * 100)};
}

FILETIME fileTimeOf(Time t) {
  // The reverse of timeFrom, dropping what is finer than 100 ns: {1 s, 550 ns} gives 10,000,000 +
  // 5 ticks past the epoch. The sum is made signed, so seconds before 1970 lower it.
  const uint64_t ticks =
      static_cast<uint64_t>(t.seconds * 10'000'000 + t.nanos / 100 + kEpochTicks);
  FILETIME ft;
  ft.dwLowDateTime = static_cast<DWORD>(ticks & 0xffffffffu);
  ft.dwHighDateTime = static_cast<DWORD>(ticks >> 32);
  return ft;
}

Result<Status> statusOfHandle(HANDLE h) {
  BY_HANDLE_FILE_INFORMATION info{};
  if (!::GetFileInformationByHandle(h, &info)) return lastWindowsError("stat");
  Status s;
  // A link to a folder carries the directory attribute too, so the reparse point has to be tested
  // first, or such a link would be reported as a folder.
  if (info.dwFileAttributes & FILE_ATTRIBUTE_REPARSE_POINT)
    s.kind = Kind::Link;
  else if (info.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY)
    s.kind = Kind::Folder;
  else if (::GetFileType(h) == FILE_TYPE_DISK)
    s.kind = Kind::Regular;
  else
    s.kind = Kind::Other;
  s.size = (static_cast<uint64_t>(info.nFileSizeHigh) << 32) | info.nFileSizeLow;
  s.modified = timeFrom(info.ftLastWriteTime);
  s.links = info.nNumberOfLinks;
  // The read-only attribute is all Windows keeps of permission bits.
  const bool readOnly = info.dwFileAttributes & FILE_ATTRIBUTE_READONLY;
  // On a folder the read-only attribute does not stop files from being made inside it, so a folder
  // gets 0755 whatever the attribute says.
  s.permissions = s.kind == Kind::Folder ? 0755u : (readOnly ? 0444u : 0666u);
  s.ownedByUser = true;
  s.device = info.dwVolumeSerialNumber;
  // The file index takes the place of a POSIX inode number and has meaning only together with the
  // volume's serial number in `device`.
  s.inode = (static_cast<uint64_t>(info.nFileIndexHigh) << 32) | info.nFileIndexLow;
  return s;
}

bool isReparsePoint(HANDLE h) {
  FILE_ATTRIBUTE_TAG_INFO tag{};
  if (!::GetFileInformationByHandleEx(h, FileAttributeTagInfo, &tag, sizeof tag)) return false;
  return tag.FileAttributes & FILE_ATTRIBUTE_REPARSE_POINT;
}

// Opens `path`; with `noLink`, a link (any reparse point) at the path is refused, never followed.
Result<File> openWith(const std::string& path, DWORD access, DWORD disposition, bool noLink,
                      const char* what, DWORD extraFlags = 0) {
  const std::wstring wide = widePath(path);
  if (wide.empty()) return badName(what, path);
  DWORD flags = FILE_ATTRIBUTE_NORMAL | extraFlags;
  // With this flag CreateFileW opens the link itself rather than its target. The check below then
  // asks the open handle and not the path, so the answer is about the very thing that was opened.
  if (noLink) flags |= FILE_FLAG_OPEN_REPARSE_POINT;
  const HANDLE h =
      ::CreateFileW(wide.c_str(), access, kShareAll, nullptr, disposition, flags, nullptr);
  if (h == INVALID_HANDLE_VALUE) return lastWindowsError(std::string(what) + " " + path);
  // Wrapped before the link check, so that the handle already has an owner when the check returns
  // an error.
  File file(nativeOf(h));
  if (noLink && isReparsePoint(h)) return makeError(std::string(what) + " " + path + ": is a link");
  return file;
}

// Status of `path` through a handle that reads attributes only; `follow` opens what a link names.
Result<Status> statusAt(const std::string& path, bool follow) {
  const std::wstring wide = widePath(path);
  if (wide.empty()) return badName("stat", path);
  DWORD flags = FILE_FLAG_BACKUP_SEMANTICS;  // folders open too
  if (!follow) flags |= FILE_FLAG_OPEN_REPARSE_POINT;
  const HANDLE h = ::CreateFileW(wide.c_str(), FILE_READ_ATTRIBUTES, kShareAll, nullptr,
                                 OPEN_EXISTING, flags, nullptr);
  if (h == INVALID_HANDLE_VALUE) return lastWindowsError("stat " + path);
  // A failure is turned into text inside statusOfHandle, so CloseHandle may change the last error
  // afterwards without harm. That text has no path yet; the line after the close adds it.
  auto st = statusOfHandle(h);
  ::CloseHandle(h);
  if (!st) return makeError("stat " + path + ": " + st.error().message);
  return st;
}

// Removes a file, clearing a read-only attribute that would refuse it.
bool deleteFileW(const std::wstring& wide) {
  if (::DeleteFileW(wide.c_str())) return true;
  // Only a refusal can come from the read-only attribute. With other errors a second try would be
  // no use, and the last error is left for the caller to read.
  if (::GetLastError() != ERROR_ACCESS_DENIED) return false;
  const DWORD attributes = ::GetFileAttributesW(wide.c_str());
  // The attribute query may have replaced the last error, and callers take their message from
  // GetLastError(), so the refusal is put back before returning.
  if (attributes == INVALID_FILE_ATTRIBUTES || !(attributes & FILE_ATTRIBUTE_READONLY)) {
    ::SetLastError(ERROR_ACCESS_DENIED);
    return false;
  }
  ::SetFileAttributesW(wide.c_str(), attributes & ~FILE_ATTRIBUTE_READONLY);
  return ::DeleteFileW(wide.c_str());
}

// Windows has one code for a missing last name and another for a missing folder on the way to it;
// removal treats both as nothing there.
bool isMissing(DWORD code) {
  return code == ERROR_FILE_NOT_FOUND || code == ERROR_PATH_NOT_FOUND;
}

// Removes what is at `wide` without following links: a link to a folder goes as a folder entry,
// a real folder is emptied first.
Result<void> removeAt(const std::wstring& wide, const std::string& shown) {
  const DWORD attributes = ::GetFileAttributesW(wide.c_str());
  if (attributes == INVALID_FILE_ATTRIBUTES) {
    // Something already gone counts as removed, so removing a tree twice succeeds, and so does a
    // run in which another process deletes an entry first.
    if (isMissing(::GetLastError())) return {};
    return lastWindowsError("stat " + shown);
  }
  const bool folder = attributes & FILE_ATTRIBUTE_DIRECTORY;
  if (!folder) {
    if (!deleteFileW(wide) && !isMissing(::GetLastError()))
      return lastWindowsError("remove " + shown);
    return {};
  }
  if (!(attributes & FILE_ATTRIBUTE_REPARSE_POINT)) {
    WIN32_FIND_DATAW entry;
    const HANDLE find = ::FindFirstFileExW((wide + L"\\*").c_str(), FindExInfoBasic, &entry,
                                           FindExSearchNameMatch, nullptr, 0);
    if (find == INVALID_HANDLE_VALUE) {
      // Listing finds nothing at all only where even "." and ".." are missing, as in an empty
      // drive root; that is an empty folder, not a failure.
      if (::GetLastError() != ERROR_FILE_NOT_FOUND) return lastWindowsError("open " + shown);
    } else {
      Result<void> result;
      do {
        const std::wstring_view name = entry.cFileName;
        // In a do-while loop `continue` goes to the condition, so the next entry is still fetched.
        // Without this skip, "." would recurse into the same folder without end and ".." would
        // climb out of the tree.
        if (name == L"." || name == L"..") continue;
        // The wide name goes to the system calls unconverted, while the UTF-8 one serves only for
        // messages. The first failure ends the loop, and `result` carries it past FindClose, so
        // the search handle is closed either way.
        result = removeAt(wide + L"\\" + entry.cFileName, shown + "/" + fromUTF16(name));
      } while (result && ::FindNextFileW(find, &entry));
      ::FindClose(find);
      if (!result) return result;
    }
  }
  // RemoveDirectoryW refuses a folder marked read-only, even an empty one, so the attribute is
  // cleared first.
  if (attributes & FILE_ATTRIBUTE_READONLY)
    ::SetFileAttributesW(wide.c_str(), attributes & ~FILE_ATTRIBUTE_READONLY);
  if (!::RemoveDirectoryW(wide.c_str()) && !isMissing(::GetLastError()))
    return lastWindowsError("remove " + shown);
  return {};
}

// Tells where a walk up through parent folders has to end: "", "/", "C:" and "C:\" are such ends,
// while "C:/a" is not. absent and makeFolders use it to stop their recursion.
bool isDriveOrRoot(const std::string& path) {
  if (path.empty()) return true;
  if (path.size() == 1 && isSeparator(path[0])) return true;
  if (path.size() == 2 && path[1] == ':') return true;
  if (path.size() == 3 && path[1] == ':' && isSeparator(path[2])) return true;
  return false;
}

std::string baseName(const std::string& path) {
  const size_t slash = path.find_last_of("/\\");
  return slash == std::string::npos ? path : path.substr(slash + 1);
}

}  // namespace

// One read of at most 1 GiB, since ReadFile counts in a DWORD. Fewer bytes than asked for are no
// error, so a caller that needs them all must loop; 0 means the end when `size` is not 0.
Result<size_t> File::read(void* data, size_t size) {
  DWORD n = 0;
  const DWORD want = static_cast<DWORD>(std::min<size_t>(size, 1u << 30));
  if (!::ReadFile(handleOf(native_), data, want, &n, nullptr)) {
    const DWORD code = ::GetLastError();
    // A pipe whose writer has closed its end reports a broken pipe; that is the ordinary end of
    // the stream, so it gives 0 bytes like the end of a file.
    if (code == ERROR_HANDLE_EOF || code == ERROR_BROKEN_PIPE) return size_t{0};
    return windowsError("read", code);
  }
  return static_cast<size_t>(n);
}

// Unlike read, goes on until `size` bytes are in or the file ends, so a short count means that the
// end was reached.
Result<size_t> File::readAt(void* data, size_t size, uint64_t offset) const {
  auto* out = static_cast<char*>(data);
  size_t got = 0;
  while (got < size) {
    // An offset in the OVERLAPPED record reads there without a seek of its own, so reads from
    // several threads at their own offsets do not disturb one another.
    OVERLAPPED at{};
    // Worked out anew in each round, as every read starts after the bytes already in. An offset of
    // 4 GiB + 5 is passed as Offset 5 and OffsetHigh 1.
    const uint64_t where = offset + got;
    at.Offset = static_cast<DWORD>(where & 0xffffffffu);
    at.OffsetHigh = static_cast<DWORD>(where >> 32);
    DWORD n = 0;
    const DWORD want = static_cast<DWORD>(std::min<size_t>(size - got, 1u << 30));
    if (!::ReadFile(handleOf(native_), out + got, want, &n, &at)) {
      const DWORD code = ::GetLastError();
      // With an OVERLAPPED offset at or past the end, ReadFile fails with this code instead of
      // reporting 0 bytes. What was read before it is still returned.
      if (code == ERROR_HANDLE_EOF) break;
      return windowsError("read", code);
    }
    if (n == 0) break;
    got += n;
  }
  return got;
}

// Writes in pieces of at most 1 GiB and goes on after a short write. On an error the earlier
// pieces stay in the file; a size of 0 succeeds without a call.
Result<void> File::writeAll(const void* data, size_t size) {
  const auto* in = static_cast<const char*>(data);
  while (size > 0) {
    DWORD n = 0;
    const DWORD want = static_cast<DWORD>(std::min<size_t>(size, 1u << 30));
    if (!::WriteFile(handleOf(native_), in, want, &n, nullptr)) return lastWindowsError("write");
    // A call that succeeds without writing would leave `size` as it is and repeat the loop for
    // ever, so it is made an error.
    if (n == 0) return makeError("write: nothing written");
    in += n;
    size -= n;
  }
  return {};
}

// Sets the end through the handle's information, which leaves the file position alone;
// SetEndOfFile would need a seek first. A size past the present end makes the file longer.
Result<void> File::truncate(uint64_t size) {
  FILE_END_OF_FILE_INFO end{};
  end.EndOfFile.QuadPart = static_cast<LONGLONG>(size);
  if (!::SetFileInformationByHandle(handleOf(native_), FileEndOfFileInfo, &end, sizeof end))
    return lastWindowsError("truncate");
  return {};
}

// FlushFileBuffers needs a handle with write access, so this fails on a File from openRead.
Result<void> File::flush() {
  if (!::FlushFileBuffers(handleOf(native_))) return lastWindowsError("flush");
  return {};
}

Result<Status> File::status() const {
  return statusOfHandle(handleOf(native_));
}

// Sets the last access time along with the last write time; the creation time stays, as its
// pointer is null.
Result<void> File::setModified(Time time) {
  const FILETIME ft = fileTimeOf(time);
  if (!::SetFileTime(handleOf(native_), nullptr, &ft, &ft)) return lastWindowsError("set time");
  return {};
}

Result<void> File::setPermissions(uint32_t bits) {
  // Only "the owner may write" maps to something here: the read-only attribute.
  FILE_BASIC_INFO basic{};
  if (!::GetFileInformationByHandleEx(handleOf(native_), FileBasicInfo, &basic, sizeof basic))
    return lastWindowsError("set permissions");
  DWORD attributes = basic.FileAttributes;
  // 0644 has the owner's write bit and clears the attribute; 0444 lacks it and sets the attribute.
  // The other bits change nothing.
  if (bits & 0200)
    attributes &= ~FILE_ATTRIBUTE_READONLY;
  else
    attributes |= FILE_ATTRIBUTE_READONLY;
  // With nothing to change, the call that needs the right to write attributes is spared, so a
  // handle opened for reading succeeds here too.
  if (attributes == basic.FileAttributes) return {};
  FILE_BASIC_INFO change{};  // zero times: left as they are
  // Zero attributes would mean "leave as they are". If read-only was the only attribute, clearing
  // it gives 0, and the file would stay read-only; FILE_ATTRIBUTE_NORMAL says that none are
  // wanted.
  change.FileAttributes = attributes ? attributes : FILE_ATTRIBUTE_NORMAL;
  if (!::SetFileInformationByHandle(handleOf(native_), FileBasicInfo, &change, sizeof change))
    return lastWindowsError("set permissions");
  return {};
}

void File::adviseSequential() {
  // Windows takes the hint only when the file is opened; reads ahead well without it.
}

void File::startFlush(uint64_t, uint64_t) {
  // No call starts a write-back without waiting for it here; the flush itself does the work.
}

Result<void> File::close() {
  // Closing a File that holds no handle succeeds, so a second close does no harm.
  if (native_ == kNone) return {};
  if (!::CloseHandle(handleOf(release()))) return lastWindowsError("close");
  return {};
}

Result<File> openRead(const std::string& path) {
  return openWith(path, GENERIC_READ, OPEN_EXISTING, false, "open");
}

Result<File> openReadNoLink(const std::string& path) {
  return openWith(path, GENERIC_READ, OPEN_EXISTING, true, "open");
}

Result<File> openWrite(const std::string& path, Create how) {
  // The right to read attributes is asked for by name because the link check, status and
  // setPermissions all query them through this same handle.
  const DWORD write = GENERIC_WRITE | FILE_READ_ATTRIBUTES;
  switch (how) {
    case Create::Truncate:
    case Create::TruncatePrivate:  // a file of the user's profile is the user's alone already
      return openWith(path, write, CREATE_ALWAYS, false, "create");
    case Create::TruncateNoLink: {
      // Opened with the contents kept and cut to zero only after openWith has refused a link, so
      // that a refusal changes nothing. CREATE_ALWAYS would not do: CreateFileW does not take it
      // together with FILE_FLAG_OPEN_REPARSE_POINT.
      auto opened = openWith(path, write, OPEN_ALWAYS, true, "create");
      if (opened) {
        if (auto r = opened->truncate(0); !r)
          return makeError("create " + path + ": " + r.error().message);
      }
      return opened;
    }
    case Create::Exclusive:
      // CREATE_NEW fails when the name is taken, so two callers can never both create the file.
      return openWith(path, write, CREATE_NEW, true, "create");
    case Create::ReadWriteNoLink:
      return openWith(path, GENERIC_READ | GENERIC_WRITE, OPEN_ALWAYS, true, "create");
  }
  return makeError("create " + path + ": unknown mode");
}

Result<Status> linkStatus(const std::string& path) {
  return statusAt(path, false);
}

Result<Status> status(const std::string& path) {
  return statusAt(path, true);
}

// Looks at the entry itself, so a link whose target is gone still exists. False also covers a
// failed query; a caller that must know that nothing is there asks absent instead.
bool exists(const std::string& path) {
  const std::wstring wide = widePath(path);
  return !wide.empty() && ::GetFileAttributesW(wide.c_str()) != INVALID_FILE_ATTRIBUTES;
}

// True only when the system says that nothing is there; a refused or failed query gives false. It
// follows links, so a link whose target is gone counts as absent although exists finds it.
bool absent(const std::string& path) {
  const std::wstring wide = widePath(path);
  if (wide.empty()) return false;
  const HANDLE h = ::CreateFileW(wide.c_str(), FILE_READ_ATTRIBUTES, kShareAll, nullptr,
                                 OPEN_EXISTING, FILE_FLAG_BACKUP_SEMANTICS, nullptr);
  if (h != INVALID_HANDLE_VALUE) {
    ::CloseHandle(h);
    return false;
  }
  const DWORD code = ::GetLastError();
  if (code == ERROR_FILE_NOT_FOUND) return true;
  // A missing folder on the way is absence too; a file on the way is not (nothing can be below
  // it, but the query failed rather than found nothing).
  if (code != ERROR_PATH_NOT_FOUND) return false;
  // For "C:/a/b/c" with "a" missing, the walk asks about "C:/a/b", then "C:/a", which is plainly
  // not found: true. If "C:/a/b" is a file, it opens and the answer is false. A missing drive ends
  // the walk with false.
  const std::string parent = parentFolder(path);
  return parent != path && !isDriveOrRoot(parent) && absent(parent);
}

// "a" gives ".", "/a" gives "/", "C:/a" gives "C:/" and "C:/a/b" gives "C:/a". A root and "." give
// themselves, which is why callers that walk upward compare the result with the path.
std::string parentFolder(const std::string& path) {
  const size_t slash = path.find_last_of("/\\");
  if (slash == std::string::npos) return ".";
  if (slash == 0) return path.substr(0, 1);
  if (slash == 2 && path[1] == ':') return path.substr(0, 3);  // "C:/"
  return path.substr(0, slash);
}

// Returns true when this call made the last folder and false when it was there already. Missing
// parents are made first, from the top down, and stay if a later step fails.
Result<bool> makeFolders(const std::string& path) {
  if (path.empty()) return makeError("create folder: empty path");
  if (auto st = status(path)) {
    if (st->kind == Kind::Folder) return false;
    return makeError("create folder " + path + ": not a folder");
  }
  const std::string parent = parentFolder(path);
  if (parent != path && parent != "." && !isDriveOrRoot(parent)) {
    if (auto r = makeFolders(parent); !r) return r.error();
  }
  const std::wstring wide = widePath(path);
  if (wide.empty()) return badName("create folder", path);
  if (!::CreateDirectoryW(wide.c_str(), nullptr)) {
    const DWORD code = ::GetLastError();
    // Another thread or process may have made the folder since the status above. That is success
    // as long as it is a folder; a file of that name remains an error.
    if (code == ERROR_ALREADY_EXISTS) {
      if (auto st = status(path); st && st->kind == Kind::Folder) return false;
    }
    return windowsError("create folder " + path, code);
  }
  return true;
}

Result<void> removeFile(const std::string& path) {
  const std::wstring wide = widePath(path);
  if (wide.empty()) return badName("remove", path);
  // A missing file is an error here, whereas removeTree accepts it.
  if (!deleteFileW(wide)) return lastWindowsError("remove " + path);
  return {};
}

Result<void> removeEmptyFolder(const std::string& path) {
  const std::wstring wide = widePath(path);
  if (wide.empty()) return badName("remove", path);
  if (!::RemoveDirectoryW(wide.c_str())) return lastWindowsError("remove " + path);
  return {};
}

Result<void> removeTree(const std::string& path) {
  const std::wstring wide = widePath(path);
  if (wide.empty()) return badName("remove", path);
  return removeAt(wide, path);
}

Result<void> rename(const std::string& from, const std::string& to) {
  const std::wstring a = widePath(from), b = widePath(to);
  if (a.empty()) return badName("rename", from);
  if (b.empty()) return badName("rename", to);
  // An existing file at `to` is replaced. Without MOVEFILE_COPY_ALLOWED a file cannot move to
  // another volume: the call fails rather than turning into a copy that could stop half way.
  if (!::MoveFileExW(a.c_str(), b.c_str(), MOVEFILE_REPLACE_EXISTING | MOVEFILE_WRITE_THROUGH))
    return lastWindowsError("rename " + from + " to " + to);
  return {};
}

Result<void> flushFolder(const std::string& path) {
  // Folder entries cannot be flushed on their own here; MOVEFILE_WRITE_THROUGH has already
  // waited for a rename to reach the disk. The folder must still be there.
  auto st = status(path.empty() ? "." : path);
  if (!st) return st.error();
  if (st->kind != Kind::Folder) return makeError("flush " + path + ": not a folder");
  return {};
}

// For "state.json" in process 4120 this is "state.json.tmp-4120". The same process gets the same
// name for a path each time, and removeStaleTemporaries relies on this pattern.
std::string temporaryNameFor(const std::string& path) {
  return path + ".tmp-" + std::to_string(::GetCurrentProcessId());
}

// Clears away what other processes left behind under temporaryNameFor's pattern for `path`. A file
// that cannot be deleted is passed over without an error.
Result<void> removeStaleTemporaries(const std::string& path) {
  const std::string folder = parentFolder(path);
  const std::string prefix = baseName(path) + ".tmp-";
  const std::string own = prefix + std::to_string(::GetCurrentProcessId());
  const std::wstring wideFolder = widePath(folder);
  if (wideFolder.empty()) return badName("open", folder);
  if (auto st = status(folder); !st || st->kind != Kind::Folder)
    return makeError("open " + folder + ": not a folder");
  WIN32_FIND_DATAW entry;
  const HANDLE find = ::FindFirstFileExW((wideFolder + L"\\*").c_str(), FindExInfoBasic, &entry,
                                         FindExSearchNameMatch, nullptr, 0);
  if (find == INVALID_HANDLE_VALUE) {
    if (::GetLastError() == ERROR_FILE_NOT_FOUND) return {};
    return lastWindowsError("open " + folder);
  }
  do {
    const std::string name = fromUTF16(entry.cFileName);
    // This process's own temporary may be in use at this moment, so it is kept.
    if (!name.starts_with(prefix) || name == own) continue;
    const std::string_view pid = std::string_view(name).substr(prefix.size());
    // Only digits may follow the prefix: "state.json.tmp-4120" goes, while "state.json.tmp-" and
    // "state.json.tmp-old" are not names that temporaryNameFor makes and stay.
    if (pid.empty() || pid.find_first_not_of("0123456789") != std::string_view::npos) continue;
    const DWORD attributes = entry.dwFileAttributes;
    const bool link = attributes & FILE_ATTRIBUTE_REPARSE_POINT;
    const std::wstring wide = wideFolder + L"\\" + entry.cFileName;
    if (link && (attributes & FILE_ATTRIBUTE_DIRECTORY)) {
      (void)::RemoveDirectoryW(wide.c_str());  // the link itself; what it names stays
    } else if (!(attributes & FILE_ATTRIBUTE_DIRECTORY)) {
      (void)deleteFileW(wide);
    }
  } while (::FindNextFileW(find, &entry));
  ::FindClose(find);
  return {};
}

Result<UniqueFile> createUnique(const std::string& prefix, const std::string& suffix) {
  static constexpr char kLetters[] =
      "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789";
  // Only a name already taken leads to another attempt; other errors return at once, as a new name
  // would not cure them.
  for (int attempt = 0; attempt < 100; ++attempt) {
    unsigned char bytes[6];
    if (auto r = randomBytes(bytes, sizeof bytes); !r) return r.error();
    std::string path = prefix;
    // The array's size counts its closing zero, hence the - 1, which leaves 62 letters. Byte 61
    // gives '9', 62 starts again at 'A' and 200 gives 'O'.
    for (unsigned char b : bytes) path += kLetters[b % (sizeof kLetters - 1)];
    path += suffix;
    const std::wstring wide = widePath(path);
    if (wide.empty()) return badName("create", path);
    // CREATE_NEW checks the name and creates the file in one step, so nobody can take the name in
    // between.
    const HANDLE h =
        ::CreateFileW(wide.c_str(), GENERIC_READ | GENERIC_WRITE, kShareAll, nullptr, CREATE_NEW,
                      FILE_ATTRIBUTE_NORMAL | FILE_FLAG_OPEN_REPARSE_POINT, nullptr);
    if (h != INVALID_HANDLE_VALUE) return UniqueFile{File(nativeOf(h)), std::move(path)};
    const DWORD code = ::GetLastError();
    if (code != ERROR_FILE_EXISTS && code != ERROR_ALREADY_EXISTS)
      return windowsError("create " + path, code);
  }
  return makeError("create " + prefix + "XXXXXX" + suffix + ": no free name");
}

// A constructor has no result to return, so each failure leaves native_ unset; isOpen then says
// false, and status and removeFile return an error.
Folder::Folder(const std::string& path) : path_(path) {
  const std::wstring wide = widePath(path);
  if (wide.empty()) return;
  // Held open so the folder cannot be removed while it is being looked into.
  const HANDLE h = ::CreateFileW(wide.c_str(), FILE_READ_ATTRIBUTES,
                                 FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr,
                                 OPEN_EXISTING, FILE_FLAG_BACKUP_SEMANTICS, nullptr);
  if (h == INVALID_HANDLE_VALUE) return;
  // The open above takes files as well as folders, so the attribute decides. A link to a folder is
  // accepted, because the open followed it.
  BY_HANDLE_FILE_INFORMATION info{};
  if (!::GetFileInformationByHandle(h, &info) ||
      !(info.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY)) {
    ::CloseHandle(h);
    return;
  }
  native_ = nativeOf(h);
}

Folder::~Folder() {
  if (native_ != File::kNone) ::CloseHandle(handleOf(native_));
}

bool Folder::isOpen() const {
  return native_ != File::kNone;
}

Result<Status> Folder::status(const std::string& relative) const {
  if (!isOpen()) return makeError("stat " + path_ + "/" + relative + ": folder not open");
  // The qualified name is needed: inside the class, plain `status` would find this method. A link
  // at `relative` is followed.
  return file::status(path_ + "/" + relative);
}

Result<void> Folder::removeFile(const std::string& relative) const {
  if (!isOpen()) return makeError("remove " + path_ + "/" + relative + ": folder not open");
  // DeleteFileW refuses folders, and removes a link rather than its target.
  return file::removeFile(path_ + "/" + relative);
}

}  // namespace vm::file
