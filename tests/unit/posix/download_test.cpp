// Downloads into what only a POSIX system offers: a device that refuses every write.
#include <gtest/gtest.h>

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

}  // namespace
}  // namespace vm
