// The names of game files as they reach a content server.
#include <gtest/gtest.h>

#include <algorithm>

#include "update_fixture.h"

namespace vm {
namespace {

using namespace test;

TEST(UpdateGame, FileNamesWithSpacesReachTheServerEscaped) {
  UpdateFixture f({{"with space.pak", makeContent(kBlock + 7, 41)},
                   {"Sub Folder/with space.pak", makeContent(900, 42)},
                   {"Paks/+(1)[2];=.pak", "other characters stay as they are"}});
  f.check();
  const auto r = f.app().UpdateGame();
  EXPECT_FALSE(r.IsFailed) << r.Data;
  for (const auto& [name, content] : f.files)
    EXPECT_TRUE(readFile(path::fromUtf8(f.target(name))) == content) << name;
  EXPECT_EQ(f.localManifest().Paks.size(), f.files.size());
  const auto sent = f.server(0).targets();
  for (const char* target : {"/PC/v2/with%20space.pak", "/PC/v2/Sub%20Folder/with%20space.pak",
                             "/PC/v2/Paks/+(1)[2];=.pak"})
    EXPECT_EQ(std::count(sent.begin(), sent.end(), target), 1) << target;
}

}  // namespace
}  // namespace vm
