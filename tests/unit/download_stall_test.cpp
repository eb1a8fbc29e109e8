// A server that stops sending mid-body: the progress the page shows goes on while no byte
// arrives, and its speed falls to 0 instead of keeping the last figure; and a download that ends
// with an error leaves its true figures behind it.
#include <gtest/gtest.h>

#include "update_fixture.h"

namespace vm {
namespace {

using namespace test;

TEST(UpdateGame, AStalledTransferReportsItsSpeedFallingToZero) {
  // Half the file (two blocks) arrives at once, then nothing for 3 s; the try after is whole.
  const std::string content = makeContent(kBlock * 4, 41);
  UpdateFixture f({{"x.pak", content}});
  f.check();
  AppTestPeer::setBlockTimeout(f.app(), std::chrono::seconds(5));
  f.server(0).stall = std::chrono::milliseconds(3000);
  f.fail("x.pak", {Fault::StallMidBlock, Fault::None});
  const auto r = f.app().UpdateGame();
  EXPECT_FALSE(r.IsFailed) << r.Data;

  // The events of the stall all carry the bytes from before it; among them a measured speed
  // and, once a whole sample window passed without a byte, 0.
  const std::string half = "\"downloaded\":" + std::to_string(kBlock * 2) + ",";
  int duringStall = 0;
  bool measured = false, fellToZero = false;
  for (const auto& payload : f.progressPayloads()) {
    if (payload.find(half) == std::string::npos) continue;
    ++duringStall;
    const bool zero = payload.find("\"speed\":0}") != std::string::npos;
    if (!zero) measured = true;
    if (zero && measured) fellToZero = true;
  }
  // At least one event a second over the 3 s (the second try adds one more at most).
  EXPECT_GE(duringStall, 4);
  EXPECT_TRUE(fellToZero);
  EXPECT_EQ(readFile(f.game / "x.pak"), content);
}

TEST(UpdateGame, TheLastProgressBehindAnErrorCarriesTheFiguresItEndedWith) {
  // Three files verified and a fourth bad four times, all well within one event spacing: the
  // spacing alone would leave the first event's 0 on the screen behind the error.
  const std::string content = makeContent(kBlock, 42);
  UpdateFixture f({{"a.pak", content}, {"b.pak", content}, {"c.pak", content}, {"d.pak", content}});
  f.check();
  f.fail("d.pak", {Fault::WrongBytes, Fault::WrongBytes, Fault::WrongBytes, Fault::WrongBytes});
  const auto r = f.app().UpdateGame();
  ASSERT_TRUE(r.IsFailed);
  EXPECT_EQ(r.Data, "Tip_BadData");
  const auto payloads = f.progressPayloads();
  ASSERT_FALSE(payloads.empty());
  const std::string& last = payloads.back();
  const auto at = last.find("\"downloaded\":");
  ASSERT_NE(at, std::string::npos) << last;
  EXPECT_GE(std::stoll(last.substr(at + 13)), 3 * static_cast<int64_t>(kBlock)) << last;
}

}  // namespace
}  // namespace vm
