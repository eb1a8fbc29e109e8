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
  expectPausedDownloadsToEndOnTheQuit(terminate);
}

TEST(QuitBySignal, ANoticeHostThatNeverAnswersDoesNotHoldTheQuit) {
  expectANoticeHostThatNeverAnswersNotToHoldTheQuit(terminate);
}

}  // namespace
}  // namespace vm::test
