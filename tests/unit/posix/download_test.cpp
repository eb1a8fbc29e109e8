// Downloads into what only a POSIX system offers: a device that refuses every write, and a
// small file system of the test's own that runs out of room.
#include <gtest/gtest.h>
#include <sys/statvfs.h>

#include <algorithm>

#include "tests/unit/posix/tmpfs_mount.h"
#include "tests/unit/update_fixture.h"

namespace vm {
namespace {

using namespace test;

TEST(UpdateGame, AWriteErrorFailsEachTryWhateverTheBytes) {
  // The target leads to a device that refuses every write: the bytes summed so far would match,
  // but a try whose bytes did not all reach the file is a failed transfer.
  UpdateFixture f({{"x.pak", makeContent(kBlock + 7, 15)}});
  f.check();
  fs::create_directories(f.game);
  fs::create_symlink("/dev/full", f.game / "x.pak");
  const auto r = f.app().UpdateGame();
  EXPECT_TRUE(r.IsFailed);
  EXPECT_EQ(r.Data, "Tip_Error3");
  EXPECT_EQ(f.requests(0, "x.pak"), 4);
  EXPECT_TRUE(f.t.logger->contains("download " + (f.game / "x.pak").string() + " write: "));
  EXPECT_EQ(AppTestPeer::downloadJobs(f.app()).size(), 1u);
}

TEST(UpdateGame, AManifestOrJournalWriteWithoutRoomStopsWithTheSpaceCode) {
  // The data folder is a tmpfs that the test leaves a few inodes or pages free on once the
  // check has run. The free space the update asks for first says there is plenty.
  const uint64_t page = static_cast<uint64_t>(::sysconf(_SC_PAGESIZE));
  struct Case {
    bool inodes;         // inodes run out, else bytes
    uint64_t free;       // inodes or pages left at the start
    const char* logged;  // the line that says why, up to the system's text
    int fetchedA, fetchedB;
    bool localManifest = true;
  } cases[] = {
      // Not even the first manifest write: nothing is fetched that could not be recorded.
      {true, 0, "UpdateGame save manifest failed create ", 0, 0},
      {false, 0, "UpdateGame save manifest failed write ", 0, 0},
      // The journal takes the last inode; the files are there to be overwritten, and the final
      // manifest write finds none.
      {true, 1, "UpdateGame save manifest failed create ", 1, 1},
      // A first install: the manifest written at the start takes the last page (no older one
      // gives its page back), so the journal, which names that manifest in its first line,
      // finds no room and nothing is fetched.
      {false, 1, "UpdateGame journal write: ", 0, 0, false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.logged + std::to_string(c.free));
    UpdateFixture f({{"a", makeContent(page * 4, 31)}, {"b", makeContent(1000, 32)}});
    const fs::path data = f.dir / "data";
    TmpfsMount mount(data, "size=4m");
    if (!mount.mounted()) GTEST_SKIP() << "mounting a tmpfs is not permitted here";
    if (c.localManifest) writeFile(data / "manifest.json", manifestJson("1.0", "v1", {}));
    if (c.inodes) {  // files to overwrite need no inode
      writeFile(f.game / "a", "old");
      writeFile(f.game / "b", "old");
    }
    f.check();
    f.platform->freeBytes = uint64_t(1) << 40;
    struct statvfs vfs {};
    ASSERT_EQ(::statvfs(data.c_str(), &vfs), 0);
    const std::string limit =
        c.inodes ? "nr_inodes=" + std::to_string(vfs.f_files - vfs.f_ffree + c.free)
                 : "size=" + std::to_string((vfs.f_blocks - vfs.f_bfree + c.free) * page);
    ASSERT_TRUE(mount.limit(limit)) << limit;

    const auto r = f.app().UpdateGame();
    EXPECT_TRUE(r.IsFailed);
    EXPECT_EQ(r.Data, "Tip_Error6");
    EXPECT_EQ(f.requests(0, "a"), c.fetchedA);
    EXPECT_EQ(f.requests(0, "b"), c.fetchedB);
    const auto lines = f.t.logger->lines();
    EXPECT_TRUE(std::any_of(lines.begin(), lines.end(), [&](const std::string& l) {
      return l.starts_with(c.logged) && l.ends_with("No space left on device");
    }));
    // The files verified before the stop stay verified; a later update goes on after them.
    EXPECT_EQ(AppTestPeer::downloadJobs(f.app()).size(), size_t(2 - c.fetchedA - (c.fetchedB > 0)));
  }
}

}  // namespace
}  // namespace vm
