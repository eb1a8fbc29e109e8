// The real launcher quitting through the bridge while work is in flight; page loads replace the
// notice task instead of adding one.
#include <gtest/gtest.h>

#include "tests/unit/quit_fixture.h"

namespace vm::test {
namespace {

TEST(Quit, APausedDownloadEndsOnTheQuit) {
  expectPausedDownloadsToEndOnTheQuit(quitThroughTheBridge);
}

TEST(Quit, ANoticeHostThatNeverAnswersDoesNotHoldTheQuit) {
  expectANoticeHostThatNeverAnswersNotToHoldTheQuit(quitThroughTheBridge);
}

TEST(Quit, EachPageLoadReplacesTheNoticeTaskInsteadOfAddingOne) {
  SilentHost host;
  Launched run(R"({"dynamicInformationURL":")" + host.url("/info.json") + R"("})");
  ASSERT_TRUE(run.start()) << run.launcher->stderrText();
  constexpr int kLoads = 5;
  for (int i = 1; i <= kLoads; ++i) {
    run.launcher->call("Shell.DomReady");
    ASSERT_TRUE(eventually([&] { return host.requests() == i; })) << i;
  }
  // Each replaced task gave up its fetch: only the newest one still waits for the host.
  EXPECT_TRUE(waitFor([&] { return host.open() == 1; }, 10s)) << host.open();
  EXPECT_EQ(host.requests(), kLoads);
  quitThroughTheBridge(*run.launcher);
  run.expectCleanEnd();
}

}  // namespace
}  // namespace vm::test
