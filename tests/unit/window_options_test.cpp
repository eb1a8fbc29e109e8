// The launcher's window as main asks the shell for it.
#include <gtest/gtest.h>

#include <algorithm>

#include "launcher/main/shell_choice.h"

namespace vm {
namespace {

TEST(LauncherWindowOptions, TitleFollowsTheEditionAndTheRestIsFixed) {
  EXPECT_EQ(launcherWindowOptions(true).title, "Vellmarch启动器");
  EXPECT_EQ(launcherWindowOptions(false).title, "Vellmarch");
  const shell::WindowOptions o = launcherWindowOptions(false);
  EXPECT_EQ(o.width, 1300);
  EXPECT_EQ(o.height, 778);
  EXPECT_TRUE(o.frameless);
  EXPECT_TRUE(o.startHidden);
  EXPECT_FALSE(o.resizable);
  EXPECT_FALSE(o.hideOnClose);
  const uint8_t background[4] = {27, 38, 54, 1};
  EXPECT_TRUE(std::equal(background, background + 4, o.background));
}

}  // namespace
}  // namespace vm
