#include "launcher/utils/self_replace.h"

#include <gtest/gtest.h>
#include <sys/resource.h>

#include <csignal>
#include <filesystem>

#include "launcher/base/file.h"
#include "test_support.h"

namespace vm::test {
namespace {

namespace fs = std::filesystem;

std::vector<std::string> namesIn(const fs::path& dir) {
  std::vector<std::string> names;
  for (const auto& e : fs::directory_iterator(dir)) names.push_back(e.path().filename().string());
  std::sort(names.begin(), names.end());
  return names;
}

file::File openRead(const fs::path& p) {
  auto opened = file::openRead(p.string());
  EXPECT_TRUE(opened) << opened.error().message;
  return opened ? std::move(*opened) : file::File();
}

struct Fixture {
  TempDir dir;
  fs::path target = dir / "bin" / "vellmarch-launcher";
  fs::path source = dir / "new.tmp";
  Fixture(std::string_view oldContent, std::string_view newContent) {
    writeFile(target, oldContent);
    fs::permissions(target, fs::perms(0750));
    writeFile(source, newContent);
  }
};

TEST(SelfReplace, PutsNewContentInPlaceWhileTheOldFileStaysReadable) {
  const std::string fresh(300000, 'n');
  Fixture f("old code", fresh);
  file::File running = openRead(f.target);  // stands for the running process's mapping
  file::File src = openRead(f.source);
  char skipped[1000];
  ASSERT_EQ(src.read(skipped, sizeof skipped).value(), 1000u);  // read by position, from the start

  auto r = selfreplace::apply(src, f.target.string());
  ASSERT_TRUE(r) << r.error().message;
  EXPECT_EQ(readFile(f.target), fresh);
  EXPECT_EQ(fs::status(f.target).permissions(), fs::perms(0750));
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
  auto failing = [](int err) {
    return [err](const char*, const char*) {
      errno = err;
      return -1;
    };
  };
  auto sys = selfreplace::systemFileOps();
  int renames = 0;
  // The second rename (new file in) fails after the old file was moved aside.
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
  } cases[] = {
      {"new file cannot be moved in", {sys.link, failing(EACCES)}},
      {"old file cannot be set aside", {failing(EPERM), failing(EACCES)}},
      {"no links, move in fails after moving aside", {failing(EPERM), secondRenameFails}},
  };
  for (const auto& c : cases) {
    renames = 0;
    Fixture f("old code", "new code");
    file::File src = openRead(f.source);
    auto r = selfreplace::apply(src, f.target.string(), c.ops);
    ASSERT_FALSE(r) << c.name;
    EXPECT_EQ(readFile(f.target), "old code") << c.name;
    EXPECT_EQ(fs::status(f.target).permissions(), fs::perms(0750)) << c.name;
    EXPECT_EQ(namesIn(f.target.parent_path()), std::vector<std::string>{"vellmarch-launcher"})
        << c.name << ": " << r.error().message;
  }
}

TEST(SelfReplace, WriteFailureLeavesNoStagingFile) {
  // A file-size limit makes writing the new content fail as a full disk would.
  Fixture f("old code", std::string(64 * 1024, 'n'));
  file::File src = openRead(f.source);
  std::signal(SIGXFSZ, SIG_IGN);
  rlimit saved{};
  ::getrlimit(RLIMIT_FSIZE, &saved);
  rlimit small = saved;
  small.rlim_cur = 4096;
  ASSERT_EQ(::setrlimit(RLIMIT_FSIZE, &small), 0);
  auto r = selfreplace::apply(src, f.target.string());
  ::setrlimit(RLIMIT_FSIZE, &saved);
  ASSERT_FALSE(r);
  EXPECT_NE(r.error().message.find("write new content"), std::string::npos) << r.error().message;
  EXPECT_EQ(readFile(f.target), "old code");
  EXPECT_EQ(namesIn(f.target.parent_path()), std::vector<std::string>{"vellmarch-launcher"});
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
  writeFile(dir / "victim", "keep");
  fs::create_symlink(dir / "victim", dir / ".vellmarch-launcher.old-link");
  selfreplace::removeLeftovers(target.string());
  EXPECT_EQ(namesIn(dir.path()),
            (std::vector<std::string>{".other.old-0123456789abcdef", ".vellmarch-launcher.old-link",
                                      "preference.json", "vellmarch-launcher", "victim"}));
  EXPECT_EQ(readFile(dir / "victim"), "keep");
}

}  // namespace
}  // namespace vm::test
