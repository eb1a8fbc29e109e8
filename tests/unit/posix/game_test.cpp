// The service manager the launcher stops the protection service with on this system.
#include <gtest/gtest.h>

#include <filesystem>

#include "launcher/utils/platform.h"

namespace vm::test {
namespace {

namespace fs = std::filesystem;

TEST(ServiceStopCommand, StopsTheUnitWithoutAskingForAPasswordAndWaits) {
  const auto argv = Platform().serviceStopCommand("OrvaneProtect");
  ASSERT_EQ(argv.size(), 4u);
  EXPECT_TRUE(fs::path(argv[0]).is_absolute()) << "never looked up on PATH";
  EXPECT_EQ(fs::path(argv[0]).filename(), "systemctl");
  EXPECT_EQ(argv[1], "--no-ask-password");
  EXPECT_EQ(argv[2], "stop");
  EXPECT_EQ(argv[3], "OrvaneProtect.service");
}

}  // namespace
}  // namespace vm::test
