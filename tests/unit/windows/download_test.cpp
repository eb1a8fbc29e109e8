// Downloads into what a Windows player meets: a file another program holds open without sharing
// it (the game still running, a scanner).
#include <windows.h>

#include <gtest/gtest.h>

#include "tests/unit/update_fixture.h"

namespace vm {
namespace {

using namespace test;

TEST(UpdateGame, AFileHeldOpenWithoutSharingFailsEachTryAndIsFetchedOnceReleased) {
  UpdateFixture f(Files{{"x.pak", "content"}});
  f.check();
  const fs::path target = f.game / "x.pak";
  writeFile(target, "old");
  const HANDLE held = ::CreateFileW(target.c_str(), GENERIC_READ, 0, nullptr, OPEN_EXISTING,
                                    FILE_ATTRIBUTE_NORMAL, nullptr);
  ASSERT_NE(held, INVALID_HANDLE_VALUE);
  const auto r = f.app().UpdateGame();
  ::CloseHandle(held);
  EXPECT_EQ(r.Data, "Tip_Error3");
  EXPECT_EQ(f.requests(0, "x.pak"), 4);
  EXPECT_TRUE(f.t.logger->contains("download " + f.bases[0] + "v2/x.pak open "));
  EXPECT_EQ(readFile(target), "old");

  const auto retry = f.app().UpdateGame();
  EXPECT_FALSE(retry.IsFailed) << retry.Data;
  EXPECT_EQ(readFile(target), "content");
}

}  // namespace
}  // namespace vm
