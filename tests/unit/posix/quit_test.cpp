// The real launcher quitting on SIGTERM while work is in flight.
#include <gtest/gtest.h>

#include <csignal>

#include "tests/unit/quit_fixture.h"

namespace vm::test {
namespace {

void terminate(LauncherProcess& launcher) {
  launcher.signal(SIGTERM);
}

TEST(QuitBySignal, APausedDownloadEndsOnTheQuit) {
  for (const bool stalled : {false, true}) {
    SCOPED_TRACE(stalled ? "body stalled" : "paced mid-file");
    expectAPausedDownloadEndsOnTheQuit(stalled, terminate);
  }
}

TEST(QuitBySignal, ANoticeHostThatNeverAnswersDoesNotHoldTheQuit) {
  expectANoticeHostThatNeverAnswersNotToHoldTheQuit(terminate);
}

}  // namespace
}  // namespace vm::test
