/*
 * Checks that joining a folder and a name gives the platform's separators and that UTF-8 names
 * survive conversion to a filesystem path and back.
 */
#include <gtest/gtest.h>

#include <string>

#include "launcher/base/path.h"

namespace vm {
namespace {

TEST(PathJoin, UsesThePlatformSeparatorThroughout) {
  const std::string s(1, path::separator());
  struct Case {
    std::string folder, name, joined;
  };
  // Separators in the name are replaced, but the folder's own are kept: root/ stays as it is on
  // each platform.
  const Case cases[] = {
      {"root", "data", "root" + s + "data"},
      {"root/", "data", "root/data"},  // a separator already there is not doubled
      {"root", "game/bin/Game.exe", "root" + s + "game" + s + "bin" + s + "Game.exe"},
      {"root", "game\\bin\\Game.exe", "root" + s + "game" + s + "bin" + s + "Game.exe"},
      {"", "data", "data"},
  };
  for (const auto& c : cases) EXPECT_EQ(path::join(c.folder, c.name), c.joined) << c.name;
}

TEST(PathJoin, NamesBeyondAsciiRoundTripThroughFilesystemPaths) {
  // Escapes keep the bytes independent of the source file's encoding.
  const std::string name = "d\xc3\xa9j\xc3\xa0/\xe6\xb8\xb8\xe6\x88\x8f";  // déjà/游戏
  EXPECT_EQ(path::toUtf8(path::fromUtf8(path::join("root", name))), path::join("root", name));
}

}  // namespace
}  // namespace vm
