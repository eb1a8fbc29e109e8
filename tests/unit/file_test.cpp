// The file layer against real files in a temporary folder: what it refuses matters as much as
// what it does.
#include "launcher/base/file.h"

#include <gtest/gtest.h>

#ifdef _WIN32
#include <windows.h>
#else
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>
#endif

#include "test_support.h"

namespace vm::test {
namespace {

// A symbolic link at `at` to `target`. Windows makes them with CreateSymbolicLinkW (the C++
// library there has none); where the system cannot (wine makes none), the test is skipped.
#ifdef _WIN32
#define LINK(target, at, folder)                                                     \
  do {                                                                               \
    const fs::path at_ = (at);                                                       \
    ::CreateSymbolicLinkW(at_.c_str(), fs::path(target).c_str(),                     \
                          ((folder) ? SYMBOLIC_LINK_FLAG_DIRECTORY : 0) |            \
                              SYMBOLIC_LINK_FLAG_ALLOW_UNPRIVILEGED_CREATE);         \
    const DWORD made_ = ::GetFileAttributesW(at_.c_str());                           \
    if (made_ == INVALID_FILE_ATTRIBUTES || !(made_ & FILE_ATTRIBUTE_REPARSE_POINT)) \
      GTEST_SKIP() << "this system makes no symbolic links";                         \
  } while (0)
#else
// An expression rather than a statement block, so both forms of LINK can stand after an if without
// braces. std::filesystem throws when it cannot make the link, so here a failure fails the test
// where the Windows form skips it.
#define LINK(target, at, folder) \
  ((folder) ? fs::create_directory_symlink((target), (at)) : fs::create_symlink((target), (at)))
#endif

TEST(FileLayer, AWriteToAFullVolumeIsMarkedAsLackOfSpace) {
  // A device that refuses every write for lack of room; wine shows it as a drive's file.
#ifdef _WIN32
  const std::string full = "Z:\\dev\\full";
#else
  const std::string full = "/dev/full";
#endif
  auto f = file::openWrite(full, file::Create::ReadWriteNoLink);
  if (!f) GTEST_SKIP() << "no full device here: " << f.error().message;
  const auto written = f->writeAll("bytes");
  ASSERT_FALSE(written);
  EXPECT_TRUE(written.error().noSpace) << written.error().message;
  // Other failures are not mistaken for it.
  const auto missing = file::openRead(full + "-no-such-file");
  ASSERT_FALSE(missing);
  EXPECT_FALSE(missing.error().noSpace);
}

// The temporary name follows from the target and can be known beforehand, so a link can be waiting
// at it. An open that followed the link would truncate victim and put "new" there.
TEST(FileLayer, ReplaceAtomicallyNeverWritesThroughAPlantedLink) {
  TempDir dir;
  writeFile(dir / "victim", "keep");
  const std::string target = (dir / "manifest.json").string();
  LINK(dir / "victim", file::temporaryNameFor(target), false);

  ASSERT_TRUE(file::replaceAtomically(target, "new"));
  EXPECT_EQ(readFile(dir / "victim"), "keep");
  EXPECT_EQ(readFile(target), "new");
  // symlink_status looks at the entry itself, so neither a leftover file nor a leftover link would
  // pass.
  EXPECT_FALSE(fs::exists(fs::symlink_status(file::temporaryNameFor(target))));
}

// The table fixes what counts as stale: the target's own name, then ".tmp-", then digits to the
// end. "tmp-" has no digits, "tmp-12x" and "tmp-1.bak" have more after them, and the two names
// with another beginning belong to other targets. A folder stays even when its name fits, and so
// does the temporary name of the running process.
TEST(FileLayer, StaleTemporariesOfOtherProcessesAreRemovedAndNothingElse) {
  TempDir dir;
  const std::string target = (dir / "preference.json").string();
  fs::create_directory(dir / "folder");
  writeFile(dir / "victim", "keep");
  const struct {
    std::string name;
    int kind;  // 0 regular file, 1 link to a file, 2 link to a folder, 3 folder
    bool removed;
  } cases[] = {
      {"preference.json.tmp-1", 0, true},
      {"preference.json.tmp-4194304", 1, true},
      {"preference.json.tmp-77", 2, true},
      {"preference.json.tmp-78", 3, false},
      {"preference.json.tmp-", 0, false},
      {"preference.json.tmp-12x", 0, false},
      {"preference.json.tmp-1.bak", 0, false},
      {"xpreference.json.tmp-1", 0, false},
      {"manifest.json.tmp-1", 0, false},
      {fs::path(file::temporaryNameFor(target)).filename().string(), 0, false},  // this process
  };
  for (const auto& c : cases) {
    const fs::path p = dir / c.name;
    if (c.kind == 0) writeFile(p, "old");
    // On Windows LINK can end the whole test here with a skip, before anything has been removed.
    if (c.kind == 1) LINK(dir / "victim", p, false);
    if (c.kind == 2) LINK(dir / "folder", p, true);
    if (c.kind == 3) fs::create_directory(p);
  }
  ASSERT_TRUE(file::removeStaleTemporaries(target));
  // The links are judged by themselves, not by what they point to, since victim and folder exist
  // throughout and would hide nothing about a link that stayed.
  for (const auto& c : cases)
    EXPECT_EQ(fs::exists(fs::symlink_status(dir / c.name)), !c.removed) << c.name;
  // Removing the two links must take away the names alone and leave the file and the folder behind
  // them.
  EXPECT_EQ(readFile(dir / "victim"), "keep");
  EXPECT_TRUE(fs::is_directory(dir / "folder"));
  // A parent folder that does not exist is reported as a failure, not as nothing to clean.
  EXPECT_FALSE(file::removeStaleTemporaries((dir / "missing/preference.json").string()));
}

// Exclusive refuses a name that is taken, by a file or by a link. TruncateNoLink is refused here
// because the name is a link.
TEST(FileLayer, ExclusiveAndNoLinkOpensRefuseWhatIsThere) {
  TempDir dir;
  writeFile(dir / "old", "x");
  LINK(dir / "old", dir / "link", false);
  EXPECT_FALSE(file::openWrite((dir / "old").string(), file::Create::Exclusive));
  EXPECT_FALSE(file::openWrite((dir / "link").string(), file::Create::Exclusive));
  EXPECT_FALSE(file::openWrite((dir / "link").string(), file::Create::TruncateNoLink));
  EXPECT_FALSE(file::openReadNoLink((dir / "link").string()));
  // A refusal has to come before any truncation: had one of the opens followed the link first,
  // this file would now be empty.
  EXPECT_EQ(readFile(dir / "old"), "x");
  EXPECT_TRUE(file::openWrite((dir / "new").string(), file::Create::Exclusive));
}

#ifndef _WIN32  // permission bits: a file of the user's profile is the user's alone on Windows
// A mode given at creation has no effect on a file that exists already, so the "old" case shows
// that TruncatePrivate also narrows the bits of such a file, from 0644 to 0600.
TEST(FileLayer, APrivateFileIsTheUsersAloneWhetherNewOrThereBefore) {
  TempDir dir;
  writeFile(dir / "old", "secret of yesterday");
  fs::permissions(dir / "old", fs::perms(0644));
  for (const char* name : {"new", "old"}) {
    auto f = file::openWrite((dir / name).string(), file::Create::TruncatePrivate);
    ASSERT_TRUE(f) << name;
    ASSERT_TRUE(f->writeAll("token"));
    ASSERT_TRUE(f->close());
    // The old text is longer than "token", so a missing truncation would leave its tail in the
    // file.
    EXPECT_EQ(readFile(dir / name), "token");
    EXPECT_EQ(fs::status(dir / name).permissions() & fs::perms::all, fs::perms(0600)) << name;
  }
}

#endif

TEST(FileLayer, HandlesAreNotInheritedByStartedPrograms) {
  TempDir dir;
  auto f = file::openWrite((dir / "a").string(), file::Create::Truncate);
  ASSERT_TRUE(f);
#ifdef _WIN32
  DWORD flags = 0;
  ASSERT_TRUE(::GetHandleInformation(reinterpret_cast<HANDLE>(f->native()), &flags));
  // A handle with this flag would pass to a child started with handle inheritance and keep the
  // file open for as long as the child runs.
  EXPECT_FALSE(flags & HANDLE_FLAG_INHERIT);
#else
  // On POSIX descriptors survive exec unless this flag is set on them.
  EXPECT_TRUE(::fcntl(static_cast<int>(f->native()), F_GETFD) & FD_CLOEXEC);
#endif
}

TEST(FileLayer, WriteReadAtAndStatusToTheNanosecond) {
  TempDir dir;
  const std::string path = (dir / "f").string();
  {
    auto f = file::openWrite(path, file::Create::Truncate);
    ASSERT_TRUE(f);
    ASSERT_TRUE(f->writeAll("hello world"));
    // The time is set after the write because writing moves it to the present. Flush and close
    // follow, and the status is then asked by path, so it shows what stayed with the file.
    ASSERT_TRUE(f->setModified({1700000000, 123456789}));
    ASSERT_TRUE(f->flush());
    ASSERT_TRUE(f->close());
  }
  auto st = file::status(path);
  ASSERT_TRUE(st);
  EXPECT_EQ(st->kind, file::Kind::Regular);
  EXPECT_EQ(st->size, 11u);
#ifdef _WIN32
  // The last two digits are cut off, not rounded: 123456789 becomes 123456700.
  EXPECT_EQ(st->modified, (file::Time{1700000000, 123456700}));  // file times count 100 ns
#else
  EXPECT_EQ(st->modified, (file::Time{1700000000, 123456789}));
#endif

  auto f = file::openRead(path);
  ASSERT_TRUE(f);
  char buf[16] = {};
  // Offset 6 of 11 bytes leaves 5, fewer than the 16 asked for. The short read is a success that
  // returns its count, and only that many bytes are valid.
  auto n = f->readAt(buf, sizeof buf, 6);
  ASSERT_TRUE(n);
  EXPECT_EQ(std::string(buf, *n), "world");
}

// The link inside the tree leads to a folder outside it. A walk that went through it as if it were
// a subfolder would delete precious.
TEST(FileLayer, RemoveTreeRemovesLinksButNotWhatTheyName) {
  TempDir dir, outside;
  writeFile(outside / "precious", "p");
  fs::create_directories(dir / "t/a/b");
  writeFile(dir / "t/a/b/f", "f");
  LINK(outside.path(), dir / "t/a/out", true);
  ASSERT_TRUE(file::removeTree((dir / "t").string()));
  EXPECT_FALSE(fs::exists(dir / "t"));
  EXPECT_EQ(readFile(outside / "precious"), "p");
  // Nothing to remove counts as success, so a repeated removal is no error.
  EXPECT_TRUE(file::removeTree((dir / "missing").string()));
}

TEST(FileLayer, MakeFoldersSaysWhatItCreatedAndKeepsExistingModes) {
  TempDir dir;
  fs::create_directory(dir / "sticky");
#ifndef _WIN32
  ::chmod((dir / "sticky").c_str(), 01777);
#endif
  // The result has two levels: whether the call worked, and inside it whether a folder had to be
  // made. Here it works and makes none.
  auto made = file::makeFolders((dir / "sticky").string());
  ASSERT_TRUE(made);
  EXPECT_FALSE(*made);
#ifndef _WIN32
  struct stat st {};
  ::stat((dir / "sticky").c_str(), &st);
  // The mask 07777 keeps the sticky bit in the comparison, so a call that set a usual mode such as
  // 0755 on a folder it found would show.
  EXPECT_EQ(st.st_mode & 07777, 01777u);
#endif

  // Both x and y are new, so the missing parents are made along with the last folder.
  made = file::makeFolders((dir / "sticky/x/y").string());
  ASSERT_TRUE(made);
  EXPECT_TRUE(*made);
  EXPECT_TRUE(fs::is_directory(dir / "sticky/x/y"));

  writeFile(dir / "plain", "");
  // A plain file in the middle of the path is an error, not something to replace.
  EXPECT_FALSE(file::makeFolders((dir / "plain/sub").string()));
}

// The cap is inclusive: 100 bytes pass with a cap of 100. With 99 the call fails and does not hand
// back the first 99 bytes.
TEST(FileLayer, ReadWholeRefusesAFileOverItsCap) {
  TempDir dir;
  writeFile(dir / "f", std::string(100, 'a'));
  EXPECT_TRUE(file::readWhole((dir / "f").string(), 100));
  EXPECT_FALSE(file::readWhole((dir / "f").string(), 99));
  EXPECT_FALSE(file::readWhole((dir / "none").string(), 99));
}

// The names given to status and removeFile are relative to the folder opened once at the start,
// and they may run through subfolders.
TEST(FileLayer, FolderQueriesResolveBelowTheOpenedFolder) {
  TempDir dir;
  fs::create_directories(dir / "g/sub");
  writeFile(dir / "g/sub/f", "abc");
  file::Folder folder((dir / "g").string());
  ASSERT_TRUE(folder.isOpen());
  auto st = folder.status("sub/f");
  ASSERT_TRUE(st);
  EXPECT_EQ(st->size, 3u);
  EXPECT_FALSE(folder.status("sub/none"));
  EXPECT_FALSE(folder.removeFile("sub"));  // folders stay
  EXPECT_TRUE(folder.removeFile("sub/f"));
  EXPECT_FALSE(fs::exists(dir / "g/sub/f"));
}

TEST(FileLayer, CreateUniqueMakesANewPrivateFileEachTime) {
  TempDir dir;
  const std::string prefix = (dir / ".stage-").string();
  auto a = file::createUnique(prefix);
  auto b = file::createUnique(prefix);
  // Both files are still open here, so the second call had to find a name the first had not taken.
  ASSERT_TRUE(a && b);
  EXPECT_NE(a->path, b->path);
  EXPECT_TRUE(a->path.starts_with(prefix)) << a->path;
  ASSERT_TRUE(a->file.writeAll("abc"));
#ifdef _WIN32
  // Only the read-only attribute stands for permission bits there.
  ASSERT_TRUE(a->file.setPermissions(0550));
  // 0550 has no write bit, so the file becomes read-only and reads back as 0444. 0750 lets the
  // owner write, which clears the attribute and gives 0666.
  EXPECT_EQ(file::status(a->path)->permissions, 0444u);
  ASSERT_TRUE(a->file.setPermissions(0750));
  EXPECT_EQ(file::status(a->path)->permissions, 0666u);
#else
  // The mode is 0600 from the start, before setPermissions widens it.
  EXPECT_EQ(a->file.status()->permissions, 0600u);
  ASSERT_TRUE(a->file.setPermissions(0750));
  EXPECT_EQ(file::status(a->path)->permissions, 0750u);
#endif
  EXPECT_EQ(readFile(a->path), "abc");

  auto named = file::createUnique(prefix, ".tmp");
  ASSERT_TRUE(named);
  EXPECT_TRUE(named->path.starts_with(prefix) && named->path.ends_with(".tmp")) << named->path;
  // Between prefix and suffix stand six characters; the 4 is the length of ".tmp".
  EXPECT_EQ(named->path.size(), prefix.size() + 6 + 4) << named->path;
}

TEST(FileLayer, AbsentOnlyWhenTheQuerySaysNothingIsThere) {
  TempDir dir;
  writeFile(dir / "plain", "");
  // The target "gone" is never created, so the link exists but leads nowhere.
  LINK(dir / "gone", dir / "dangling", false);
  EXPECT_TRUE(file::absent((dir / "none").string()));
  EXPECT_TRUE(file::absent((dir / "dangling").string()));  // links are followed
  EXPECT_FALSE(file::absent((dir / "plain").string()));
  EXPECT_FALSE(file::absent((dir / "plain/sub").string()));  // a failed query, not absence
}

#ifdef _WIN32
TEST(FileLayer, NamesBeyondAsciiReachTheDiskAsWritten) {
  TempDir dir;
  // The literal is split after \x9F because the next letter, e, is a hex digit and would be read
  // as part of the escape.
  const std::string name =
      "Gr\xC3\xBC\xC3\x9F"
      "e-\xE6\x97\xA5\xE6\x9C\xAC";  // Grüße-日本
  const std::string folder = dir.str() + "\\" + name;
  ASSERT_TRUE(file::makeFolders(folder + "/sub"));
  ASSERT_TRUE(file::replaceAtomically(folder + "/sub/" + name + ".json", "{}"));
  // The names on the disk are the UTF-16 of the UTF-8 given, not a code page's reading of it.
  EXPECT_TRUE(fs::exists(dir.path() / L"Gr\u00FC\u00DFe-\u65E5\u672C" / L"sub" /
                         L"Gr\u00FC\u00DFe-\u65E5\u672C.json"));
  auto back = file::readWhole(folder + "/sub/" + name + ".json", 16);
  ASSERT_TRUE(back);
  EXPECT_EQ(*back, "{}");
  // C3 opens a two-byte sequence, but "(" cannot continue one. The name is refused, not altered to
  // something that can be written.
  EXPECT_FALSE(file::openWrite(dir.str() + "/bad\xC3(", file::Create::Truncate));  // not UTF-8
  ASSERT_TRUE(file::removeTree(folder));
  EXPECT_FALSE(fs::exists(dir.path() / L"Gr\u00FC\u00DFe-\u65E5\u672C"));
}

// Windows allows this only when the reading handle was opened with delete sharing, so the test
// fixes the sharing mode of openRead.
TEST(FileLayer, AFileOpenForReadingCanBeRenamedAsideAndRemoved) {
  TempDir dir;
  writeFile(dir / "launcher.exe", "old");
  writeFile(dir / "new.exe", "new");
  auto running = file::openRead((dir / "launcher.exe").string());
  ASSERT_TRUE(running);
  // The self-update's steps while the old file is still open: aside, then the new one in.
  ASSERT_TRUE(file::rename((dir / "launcher.exe").string(), (dir / "launcher.old").string()));
  ASSERT_TRUE(file::rename((dir / "new.exe").string(), (dir / "launcher.exe").string()));
  EXPECT_EQ(readFile(dir / "launcher.exe"), "new");
  char buf[8];
  // The handle stays with the file, not the name: it still reads the three old bytes although
  // launcher.exe now names the new file.
  auto n = running->readAt(buf, sizeof buf, 0);
  ASSERT_TRUE(n);
  EXPECT_EQ(std::string(buf, *n), "old");
  // The file aside can be removed while it is still open.
  EXPECT_TRUE(file::removeFile((dir / "launcher.old").string()));
}
#endif

}  // namespace
}  // namespace vm::test
