// The file layer against real files in a temporary folder: what it refuses matters as much as
// what it does.
#include "launcher/base/file.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include "test_support.h"

namespace vm::test {
namespace {

TEST(FileLayer, ReplaceAtomicallyNeverWritesThroughAPlantedLink) {
  TempDir dir;
  writeFile(dir / "victim", "keep");
  const std::string target = (dir / "manifest.json").string();
  fs::create_symlink(dir / "victim", file::temporaryNameFor(target));

  ASSERT_TRUE(file::replaceAtomically(target, "new"));
  EXPECT_EQ(readFile(dir / "victim"), "keep");
  EXPECT_EQ(readFile(target), "new");
  EXPECT_FALSE(fs::exists(fs::symlink_status(file::temporaryNameFor(target))));
}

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
    if (c.kind == 1) fs::create_symlink(dir / "victim", p);
    if (c.kind == 2) fs::create_directory_symlink(dir / "folder", p);
    if (c.kind == 3) fs::create_directory(p);
  }
  ASSERT_TRUE(file::removeStaleTemporaries(target));
  for (const auto& c : cases)
    EXPECT_EQ(fs::exists(fs::symlink_status(dir / c.name)), !c.removed) << c.name;
  EXPECT_EQ(readFile(dir / "victim"), "keep");
  EXPECT_TRUE(fs::is_directory(dir / "folder"));
  EXPECT_FALSE(file::removeStaleTemporaries((dir / "missing/preference.json").string()));
}

TEST(FileLayer, ExclusiveAndNoLinkOpensRefuseWhatIsThere) {
  TempDir dir;
  writeFile(dir / "old", "x");
  fs::create_symlink(dir / "old", dir / "link");
  EXPECT_FALSE(file::openWrite((dir / "old").string(), file::Create::Exclusive));
  EXPECT_FALSE(file::openWrite((dir / "link").string(), file::Create::Exclusive));
  EXPECT_FALSE(file::openWrite((dir / "link").string(), file::Create::TruncateNoLink));
  EXPECT_FALSE(file::openReadNoLink((dir / "link").string()));
  EXPECT_EQ(readFile(dir / "old"), "x");
  EXPECT_TRUE(file::openWrite((dir / "new").string(), file::Create::Exclusive));
}

TEST(FileLayer, APrivateFileIsTheUsersAloneWhetherNewOrThereBefore) {
  TempDir dir;
  writeFile(dir / "old", "secret of yesterday");
  fs::permissions(dir / "old", fs::perms(0644));
  for (const char* name : {"new", "old"}) {
    auto f = file::openWrite((dir / name).string(), file::Create::TruncatePrivate);
    ASSERT_TRUE(f) << name;
    ASSERT_TRUE(f->writeAll("token"));
    ASSERT_TRUE(f->close());
    EXPECT_EQ(readFile(dir / name), "token");
    EXPECT_EQ(fs::status(dir / name).permissions() & fs::perms::all, fs::perms(0600)) << name;
  }
}

TEST(FileLayer, HandlesAreNotInheritedByStartedPrograms) {
  TempDir dir;
  auto f = file::openWrite((dir / "a").string(), file::Create::Truncate);
  ASSERT_TRUE(f);
  EXPECT_TRUE(::fcntl(static_cast<int>(f->native()), F_GETFD) & FD_CLOEXEC);
}

TEST(FileLayer, WriteReadAtAndStatusToTheNanosecond) {
  TempDir dir;
  const std::string path = (dir / "f").string();
  {
    auto f = file::openWrite(path, file::Create::Truncate);
    ASSERT_TRUE(f);
    ASSERT_TRUE(f->writeAll("hello world"));
    ASSERT_TRUE(f->setModified({1700000000, 123456789}));
    ASSERT_TRUE(f->flush());
    ASSERT_TRUE(f->close());
  }
  auto st = file::status(path);
  ASSERT_TRUE(st);
  EXPECT_EQ(st->kind, file::Kind::Regular);
  EXPECT_EQ(st->size, 11u);
  EXPECT_EQ(st->modified, (file::Time{1700000000, 123456789}));

  auto f = file::openRead(path);
  ASSERT_TRUE(f);
  char buf[16] = {};
  auto n = f->readAt(buf, sizeof buf, 6);
  ASSERT_TRUE(n);
  EXPECT_EQ(std::string(buf, *n), "world");
}

TEST(FileLayer, RemoveTreeRemovesLinksButNotWhatTheyName) {
  TempDir dir, outside;
  writeFile(outside / "precious", "p");
  fs::create_directories(dir / "t/a/b");
  writeFile(dir / "t/a/b/f", "f");
  fs::create_directory_symlink(outside.path(), dir / "t/a/out");
  ASSERT_TRUE(file::removeTree((dir / "t").string()));
  EXPECT_FALSE(fs::exists(dir / "t"));
  EXPECT_EQ(readFile(outside / "precious"), "p");
  EXPECT_TRUE(file::removeTree((dir / "missing").string()));
}

TEST(FileLayer, MakeFoldersSaysWhatItCreatedAndKeepsExistingModes) {
  TempDir dir;
  fs::create_directory(dir / "sticky");
  ::chmod((dir / "sticky").c_str(), 01777);
  auto made = file::makeFolders((dir / "sticky").string());
  ASSERT_TRUE(made);
  EXPECT_FALSE(*made);
  struct stat st {};
  ::stat((dir / "sticky").c_str(), &st);
  EXPECT_EQ(st.st_mode & 07777, 01777u);

  made = file::makeFolders((dir / "sticky/x/y").string());
  ASSERT_TRUE(made);
  EXPECT_TRUE(*made);
  EXPECT_TRUE(fs::is_directory(dir / "sticky/x/y"));

  writeFile(dir / "plain", "");
  EXPECT_FALSE(file::makeFolders((dir / "plain/sub").string()));
}

TEST(FileLayer, ReadWholeRefusesAFileOverItsCap) {
  TempDir dir;
  writeFile(dir / "f", std::string(100, 'a'));
  EXPECT_TRUE(file::readWhole((dir / "f").string(), 100));
  EXPECT_FALSE(file::readWhole((dir / "f").string(), 99));
  EXPECT_FALSE(file::readWhole((dir / "none").string(), 99));
}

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
  ASSERT_TRUE(a && b);
  EXPECT_NE(a->path, b->path);
  EXPECT_TRUE(a->path.starts_with(prefix)) << a->path;
  EXPECT_EQ(a->file.status()->permissions, 0600u);
  ASSERT_TRUE(a->file.writeAll("abc"));
  ASSERT_TRUE(a->file.setPermissions(0750));
  EXPECT_EQ(file::status(a->path)->permissions, 0750u);
  EXPECT_EQ(readFile(a->path), "abc");

  auto named = file::createUnique(prefix, ".tmp");
  ASSERT_TRUE(named);
  EXPECT_TRUE(named->path.starts_with(prefix) && named->path.ends_with(".tmp")) << named->path;
  EXPECT_EQ(named->path.size(), prefix.size() + 6 + 4) << named->path;
}

TEST(FileLayer, AbsentOnlyWhenTheQuerySaysNothingIsThere) {
  TempDir dir;
  writeFile(dir / "plain", "");
  fs::create_symlink(dir / "gone", dir / "dangling");
  EXPECT_TRUE(file::absent((dir / "none").string()));
  EXPECT_TRUE(file::absent((dir / "dangling").string()));  // links are followed
  EXPECT_FALSE(file::absent((dir / "plain").string()));
  EXPECT_FALSE(file::absent((dir / "plain/sub").string()));  // a failed query, not absence
}

}  // namespace
}  // namespace vm::test
