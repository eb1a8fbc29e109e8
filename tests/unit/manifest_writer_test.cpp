// The manifest writer with no thread to be had: every request is written before it returns,
// so nothing requested is lost and flush has nothing left to wait for.
#include "launcher/manifest/writer.h"

#include <gtest/gtest.h>

namespace vm {
namespace {

TEST(ManifestWriter, WithNoThreadEachRequestIsWrittenByItsCaller) {
  int writes = 0;
  {
    ManifestWriter writer([&] { ++writes; }, TaskGroup::Threads::Refuse);
    writer.request();
    EXPECT_EQ(writes, 1);
    writer.request();
    writer.flush();
    writer.waitWhileWriting();
    EXPECT_EQ(writes, 2);
  }
  EXPECT_EQ(writes, 2);
}

}  // namespace
}  // namespace vm
