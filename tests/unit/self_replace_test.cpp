#include "launcher/utils/self_replace.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>

#include "launcher/base/file.h"
#include "tests/unit/self_replace_fixture.h"

namespace vm::test {
namespace {

TEST(SelfReplace, PutsNewContentInPlaceWhileTheOldFileStaysReadable) {
  const std::string fresh(300000, 'n');
  ReplaceFixture f("old code", fresh);
  file::File running = openRead(f.target);  // stands for the running process's mapping
  file::File src = openRead(f.source);
  char skipped[1000];
  ASSERT_EQ(src.read(skipped, sizeof skipped).value(), 1000u);  // read by position, from the start

  auto r = selfreplace::apply(src, f.target.string());
  ASSERT_TRUE(r) << r.error().message;
  EXPECT_EQ(readFile(f.target), fresh);
  char buf[8] = {};
  ASSERT_EQ(running.readAt(buf, 8, 0).value(), 8u);
  EXPECT_EQ(std::string(buf, 8), "old code");

  // The old file is kept aside until the next start removes it.
  auto names = namesIn(f.target.parent_path());
  ASSERT_EQ(names.size(), 2u);
  EXPECT_TRUE(names[0].starts_with(".vellmarch-launcher.old-")) << names[0];
  EXPECT_EQ(readFile(f.target.parent_path() / names[0]), "old code");
}

TEST(SelfReplace, FailedSwapLeavesTheExecutableAsItWas) {
  auto sys = selfreplace::systemFileOps();
  // A move of a file that is not there: it fails as the system fails it, with the system's
  // reason, and touches nothing.
  const std::string missing = (fs::temp_directory_path() / "vmtest-no-such-file").string();
  const auto failing = [sys, missing](const char*, const char* to) {
    return sys.rename(missing.c_str(), to);
  };
  int renames = 0;
  // The second rename (new file in) fails after the old file was moved aside.
  auto secondRenameFails = [&](const char* a, const char* b) {
    return ++renames == 2 ? failing(a, b) : sys.rename(a, b);
  };
  const struct {
    const char* name;
    selfreplace::FileOps ops;
  } cases[] = {
      {"new file cannot be moved in", {sys.link, failing}},
      {"old file cannot be set aside", {failing, failing}},
      {"no links, move in fails after moving aside", {failing, secondRenameFails}},
  };
  for (const auto& c : cases) {
    renames = 0;
    ReplaceFixture f("old code", "new code");
    file::File src = openRead(f.source);
    auto r = selfreplace::apply(src, f.target.string(), c.ops);
    ASSERT_FALSE(r) << c.name;
    EXPECT_EQ(readFile(f.target), "old code") << c.name;
    EXPECT_EQ(namesIn(f.target.parent_path()), std::vector<std::string>{"vellmarch-launcher"})
        << c.name << ": " << r.error().message;
  }
}

TEST(SelfReplace, RefusesATargetThatIsNotAFile) {
  TempDir dir;
  writeFile(dir / "new", "x");
  file::File src = openRead(dir / "new");
  fs::create_directory(dir / "folder");
  EXPECT_FALSE(selfreplace::apply(src, (dir / "missing").string()));
  EXPECT_FALSE(selfreplace::apply(src, (dir / "folder").string()));
}

TEST(SelfReplace, RemovesOnlyItsOwnLeftovers) {
  TempDir dir;
  const fs::path target = dir / "vellmarch-launcher";
  writeFile(target, "current");
  writeFile(dir / ".vellmarch-launcher.old-0123456789abcdef", "old");
  writeFile(dir / ".vellmarch-launcher.new-AbC123", "interrupted");
  writeFile(dir / ".other.old-0123456789abcdef", "not ours");
  writeFile(dir / "preference.json", "{}");
  selfreplace::removeLeftovers(target.string());
  EXPECT_EQ(namesIn(dir.path()),
            (std::vector<std::string>{".other.old-0123456789abcdef", "preference.json",
                                      "vellmarch-launcher"}));
}

}  // namespace
}  // namespace vm::test
