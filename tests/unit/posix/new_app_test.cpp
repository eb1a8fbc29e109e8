// The start of the App where only POSIX systems have what a case needs: file modes, links.
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <optional>

#include "launcher/base/file.h"
#include "test_app.h"

namespace vm::test {
namespace {

TEST(NewApp, ThePreferenceFileIsWrittenWith0755) {
  TempDir dir;
  auto t = makeTestApp(dir);
  ASSERT_TRUE(t.app);
  t.app->shutdown(*t.shell);
  EXPECT_EQ(fs::status(dir / "preference.json").permissions() & fs::perms::all, fs::perms(0755));
}

// A data folder that is already there keeps its permission bits (a shared sticky folder, a
// private one); only folders the launcher makes get 0755 (less what the umask takes).
TEST(NewApp, AnExistingDataFolderKeepsItsModeAndOnlyNewFoldersGet0755) {
  const mode_t mask = ::umask(0);
  ::umask(mask);
  const struct {
    const char* name;
    std::optional<unsigned> before;  // none: the folder does not exist yet
    unsigned after;
  } cases[] = {
      {"sticky", 01777, 01777},
      {"private", 0700, 0700},
      {"new", std::nullopt, 0755 & ~mask},
  };
  for (const auto& c : cases) {
    TempDir dir;
    const auto data = dir / "games" / c.name;
    if (c.before) {
      fs::create_directories(data);
      fs::permissions(data, fs::perms(*c.before));
    }
    writeFile(dir / "preference.json", R"({"dataPath":")" + data.string() + R"("})");
    auto t = makeTestApp(dir);
    ASSERT_TRUE(t.app);
    EXPECT_EQ(t.app->GetPreference().DataPath, data.string()) << c.name;
    EXPECT_EQ(static_cast<unsigned>(fs::status(data).permissions()), c.after) << c.name;
  }
}

// Temporaries of the atomic writes that a killed launcher left are removed at the next start;
// one planted as a link never gets its target written.
TEST(NewApp, AtomicWritesLeaveNoTemporaryAndWriteThroughNoLink) {
  TempDir dir;
  fs::create_directories(dir / "data");
  writeFile(dir / "preference.json.tmp-4242", "{}");
  writeFile(dir / "data/manifest.json.tmp-4243", "{}");
  fs::create_symlink(dir / "precious", dir / "data/manifest.json.tmp-4244");
  auto t = makeTestApp(dir);
  ASSERT_TRUE(t.app);
  EXPECT_FALSE(fs::exists(dir / "preference.json.tmp-4242"));
  EXPECT_FALSE(fs::exists(dir / "data/manifest.json.tmp-4243"));
  EXPECT_FALSE(fs::exists(fs::symlink_status(dir / "data/manifest.json.tmp-4244")));

  const std::string preference = (dir / "preference.json").string();
  const std::string manifest = (dir / "data/manifest.json").string();
  writeFile(dir / "precious", "keep");
  fs::create_symlink(dir / "precious", file::temporaryNameFor(preference));
  fs::create_symlink(dir / "precious", file::temporaryNameFor(manifest));
  ASSERT_TRUE(AppTestPeer::gameUpdate(*t.app).saveManifest(false));
  t.app->shutdown(*t.shell);
  EXPECT_EQ(readFile(dir / "precious"), "keep");
  EXPECT_NE(readFile(preference).find("\"dataPath\""), std::string::npos);
  EXPECT_NE(readFile(manifest).find("\"version\""), std::string::npos) << readFile(manifest);
}

}  // namespace
}  // namespace vm::test
