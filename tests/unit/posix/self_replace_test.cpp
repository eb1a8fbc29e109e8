// The self-replace where only POSIX systems have what a case needs: file modes, a file-size
// limit, links.
#include <gtest/gtest.h>
#include <sys/resource.h>

#include <algorithm>
#include <cerrno>
#include <csignal>
#include <filesystem>

#include "launcher/base/file.h"
#include "launcher/utils/self_replace.h"
#include "tests/unit/self_replace_fixture.h"

namespace vm::test {
namespace {

// Drives the replacement of an executable through its good and bad ends and checks after each what
// stands at the target: the complete new content or the untouched old one, with the old mode
// either way. Failures come from two sides: file operations passed in that report an error, and a
// real size limit on this process. The last test covers the clean-up of files set aside earlier,
// which must leave links alone.
TEST(SelfReplace, TheNewFileTakesTheModeOfTheOldAndAFailedSwapKeepsIt) {
  auto sys = selfreplace::systemFileOps();
  // Makes an operation that fails as link and rename do: errno set, -1 returned.
  auto failing = [](int err) {
    return [err](const char*, const char*) {
      errno = err;
      return -1;
    };
  };
  int renames = 0;
  // The counter is captured by reference, so the copy stored in the table still counts in the same
  // variable. Only call 2 fails: call 1 sets the old file aside, call 2 would move the new one in,
  // and call 3, which puts the old one back, goes through again.
  auto secondRenameFails = [&](const char* a, const char* b) {
    if (++renames == 2) {
      errno = EIO;
      return -1;
    }
    return sys.rename(a, b);
  };
  const struct {
    const char* name;
    selfreplace::FileOps ops;
    bool applied;
  } cases[] = {
      {"applied", sys, true},
      {"new file cannot be moved in", {sys.link, failing(EACCES)}, false},
      {"old file cannot be set aside", {failing(EPERM), failing(EACCES)}, false},
      {"no links, move in fails after moving aside", {failing(EPERM), secondRenameFails}, false},
  };
  for (const auto& c : cases) {
    // Without the reset, renames counted in an earlier case would shift which call fails.
    renames = 0;
    ReplaceFixture f("old code", "new code");
    fs::permissions(f.target, fs::perms(0750));
    file::File src = openRead(f.source);
    auto r = selfreplace::apply(src, f.target.string(), c.ops);
    EXPECT_EQ(static_cast<bool>(r), c.applied) << c.name;
    EXPECT_EQ(readFile(f.target), c.applied ? "new code" : "old code") << c.name;
    EXPECT_EQ(fs::status(f.target).permissions(), fs::perms(0750)) << c.name;
  }
}

TEST(SelfReplace, WriteFailureLeavesNoStagingFile) {
  // A file-size limit makes writing the new content fail as a full disk would.
  ReplaceFixture f("old code", std::string(64 * 1024, 'n'));
  file::File src = openRead(f.source);
  // By default SIGXFSZ ends the process; ignored, it lets the write past the limit return an
  // error.
  std::signal(SIGXFSZ, SIG_IGN);
  rlimit saved{};
  ::getrlimit(RLIMIT_FSIZE, &saved);
  rlimit small = saved;
  // Only the soft limit goes down, to 4096 of the 65536 bytes needed. The hard limit stays, so the
  // saved value can be set again without privileges.
  small.rlim_cur = 4096;
  ASSERT_EQ(::setrlimit(RLIMIT_FSIZE, &small), 0);
  auto r = selfreplace::apply(src, f.target.string());
  ::setrlimit(RLIMIT_FSIZE, &saved);
  ASSERT_FALSE(r);
  EXPECT_NE(r.error().message.find("write new content"), std::string::npos) << r.error().message;
  EXPECT_EQ(readFile(f.target), "old code");
  EXPECT_EQ(namesIn(f.target.parent_path()), std::vector<std::string>{"vellmarch-launcher"});
}

TEST(SelfReplace, ALeftoverNameOnALinkRemovesNeitherLinkNorTarget) {
  TempDir dir;
  const fs::path target = dir / "vellmarch-launcher";
  writeFile(target, "current");
  writeFile(dir / "victim", "keep");
  fs::create_symlink(dir / "victim", dir / ".vellmarch-launcher.old-link");
  selfreplace::removeLeftovers(target.string());
  EXPECT_EQ(namesIn(dir.path()), (std::vector<std::string>{".vellmarch-launcher.old-link",
                                                           "vellmarch-launcher", "victim"}));
  EXPECT_EQ(readFile(dir / "victim"), "keep");
}

}  // namespace
}  // namespace vm::test
