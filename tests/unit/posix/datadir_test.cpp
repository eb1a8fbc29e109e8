// Moving and erasing the data folder where it holds what only POSIX systems make: links, named
// pipes, and other file systems mounted inside it.
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <filesystem>

#include "launcher/utils/file_copy.h"
#include "tests/unit/datadir_fixture.h"
#include "tests/unit/posix/tmpfs_mount.h"

namespace vm::test {
namespace {

// The installation with a link to a file outside and one to a folder outside.
void installWithLinks(const fs::path& data, const fs::path& outside) {
  install(data, outside);
  // Both links lead outside the data folder. If a move or an erase followed them, keep.txt would
  // be copied or lost, which the tests notice.
  fs::create_symlink(outside / "keep.txt", data / "game/paks/link.pak");
  fs::create_directory_symlink(outside, data / "game/linked-folder");
}

TEST_F(DataDirTest, LinksAndPipesAreNeitherMovedNorRemoved) {
  installWithLinks(old(), dir / "outside");
  // Opening a pipe for reading waits for a writer, so code that copied it like a file would hang
  // here.
  ASSERT_EQ(::mkfifo((old() / "game/paks/pipe").c_str(), 0600), 0);
  const fs::path target = dir / "elsewhere/new data";

  const auto r = pick(target.string());
  EXPECT_TRUE(r.IsSuccess);
  EXPECT_TRUE(r.IsChanged);
  EXPECT_EQ(readFile(target / "game/paks/a.pak"), std::string(70000, 'a'));
  // symlink_status looks at the entry itself, so even a link whose target is gone would be found.
  for (const char* name : {"game/paks/link.pak", "game/linked-folder", "game/paks/pipe"})
    EXPECT_FALSE(fs::exists(fs::symlink_status(target / name))) << name;

  const fs::path before = dir / "data";
  EXPECT_FALSE(fs::exists(before / "game/paks/a.pak"));
  EXPECT_TRUE(fs::is_symlink(before / "game/paks/link.pak"));
  EXPECT_TRUE(fs::is_symlink(before / "game/linked-folder"));
  EXPECT_TRUE(fs::is_fifo(before / "game/paks/pipe"));
  EXPECT_EQ(readFile(dir / "outside/keep.txt"), "outside");
  // The message gives the count and then five names, relative to the game folder and sorted. The
  // pipe is the sixth entry and falls under the dots.
  EXPECT_EQ(t.logger->lines(),
            std::vector<std::string>{"ChangeDataDir kept 6 entries that were not moved in " +
                                     (before / "game").string() +
                                     R"(: ".cache/c" ".hidden" "empty/inner" "linked-folder" )"
                                     R"("paks/link.pak" ...)"});
}

TEST_F(DataDirTest, TheCurrentFolderReachedThroughALinkChangesNothing) {
  install(old(), dir / "outside");
  const std::string current = old().string();
  fs::create_directory_symlink(old(), dir / "alias");
  // Comparing path texts would see a new folder here. It is the current one, so this passes true,
  // where the refused moves pass false.
  expectUnchanged(pick((dir / "alias").string()), current, true);
  expectOldIntact();
  EXPECT_TRUE(t.logger->lines().empty());
}

TEST_F(DataDirTest, RefusesAFolderInsideTheOldOneReachedThroughALink) {
  install(old(), dir / "outside");
  const std::string current = old().string();
  // The target's text lies outside the data folder, and sub does not exist yet. The link in its
  // existing part has to be resolved to see that the move would go into the folder being moved.
  fs::create_directory_symlink(old() / "game", dir / "game-alias");
  const std::string target = (dir / "game-alias/sub").string();
  expectUnchanged(pick(target), current, false);
  expectOldIntact();
  EXPECT_FALSE(fs::exists(fs::path(target) / "manifest.json"));
  // The refusal has to come before folders are made, as one made through the link would appear
  // here.
  EXPECT_FALSE(fs::exists(old() / "game/sub"));
  EXPECT_TRUE(t.logger->contains("ChangeDataDir Failed " + current + " " + target));
}

TEST_F(DataDirTest, MovesAcrossFileSystems) {
  TmpfsMount mount(dir / "other-fs", "size=8m");
  if (!mount.mounted()) GTEST_SKIP() << "mounting a tmpfs is not permitted here";
  installPlain(old());
  const fs::path target = dir / "other-fs/data";
  const auto r = pick(target.string());
  EXPECT_TRUE(r.IsSuccess);
  EXPECT_TRUE(r.IsChanged);
  EXPECT_EQ(readFile(target / "game/paks/a.pak"), std::string(70000, 'a'));
  EXPECT_EQ(readFile(target / "manifest.json"), kManifest);
  EXPECT_FALSE(fs::exists(dir / "data/game"));
}

TEST_F(DataDirTest, FullDiskFailsAndKeepsTheOldInstallation) {
  TmpfsMount mount(dir / "small", "size=1m");
  if (!mount.mounted()) GTEST_SKIP() << "mounting a tmpfs is not permitted here";
  install(old(), dir / "outside");
  writeOld(old() / "game/paks/big.pak", std::string(2 << 20, 'z'));
  const std::string current = old().string();
  const std::string target = (dir / "small/data").string();
  expectUnchanged(pick(target), current, false);
  expectOldIntact();
  EXPECT_EQ(fs::file_size(old() / "game/paks/big.pak"), 2u << 20);
  EXPECT_TRUE(t.logger->contains("ChangeDataDir Failed " + current + " " + target));
}

// The links inside the game folder go with it, but what they point to stays, and so does a file of
// the user's beside it.
TEST_F(DataDirTest, ClearDataRemovesLinksWithoutFollowingThem) {
  installWithLinks(old(), dir / "outside");
  t.app->ClearData();
  EXPECT_FALSE(fs::exists(fs::symlink_status(old() / "game")));
  EXPECT_EQ(readFile(old() / "notes.txt"), "mine");
  EXPECT_EQ(readFile(dir / "outside/keep.txt"), "outside");
}

TEST(FileCopy, RefusesToCopyOntoItselfAndNeverWritesThroughALink) {
  TempDir dir;
  writeFile(dir / "a", "content");
  fs::create_symlink(dir / "a", dir / "link-to-a");
  EXPECT_FALSE(copyFile((dir / "a").string(), (dir / "a").string()));
  // The names differ but the file is the same. Opening the target for writing would empty the
  // source before it is read.
  EXPECT_FALSE(copyFile((dir / "a").string(), (dir / "link-to-a").string()));
  EXPECT_EQ(readFile(dir / "a"), "content");

  writeFile(dir / "b", "other");
  fs::create_symlink(dir / "victim", dir / "dangling");
  // Writing through the dangling link would create victim. The link is replaced by a regular file
  // instead.
  ASSERT_TRUE(copyFile((dir / "b").string(), (dir / "dangling").string()));
  EXPECT_FALSE(fs::is_symlink(dir / "dangling"));
  EXPECT_EQ(readFile(dir / "dangling"), "other");
  EXPECT_FALSE(fs::exists(dir / "victim"));

  EXPECT_FALSE(copyFile((dir / "missing").string(), (dir / "c").string()));
  // A failed copy leaves no empty target behind.
  EXPECT_FALSE(fs::exists(dir / "c"));
}

}  // namespace
}  // namespace vm::test
