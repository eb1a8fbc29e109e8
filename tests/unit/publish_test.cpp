// The publishing tool, run as the publisher runs it: a real executable on real folders.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <spawn.h>
#include <sys/wait.h>

#include <set>

#include "launcher/app/manifest.h"
#include "launcher/base/json.h"
#include "tests/support/test_support.h"

extern char** environ;

namespace vm::test {
namespace {

struct ToolRun {
  int code = -1;
  std::string err;
};

// Runs the tool with its standard error kept in a file of the test's folder.
ToolRun publish(const TempDir& dir, std::vector<std::string> args) {
  args.insert(args.begin(), std::string(LAUNCHER_BINARY_DIR) + "/publish");
  std::vector<char*> argv;
  for (auto& a : args) argv.push_back(a.data());
  argv.push_back(nullptr);
  const std::string errPath = (dir / "publish-stderr").string();
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_addopen(&actions, 1, "/dev/null", O_WRONLY, 0);
  posix_spawn_file_actions_addopen(&actions, 2, errPath.c_str(), O_WRONLY | O_CREAT | O_TRUNC,
                                   0600);
  ToolRun run;
  pid_t pid = 0;
  if (posix_spawn(&pid, argv[0], &actions, nullptr, argv.data(), environ) == 0) {
    int status = 0;
    ::waitpid(pid, &status, 0);
    run.code = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
  }
  posix_spawn_file_actions_destroy(&actions);
  run.err = readFile(errPath);
  return run;
}

GameManifest readManifestFile(const fs::path& path) {
  GameManifest m;
  EXPECT_TRUE(json::readInto(readFile(path), m, json::Mode::Strict).ok());
  return m;
}

TEST(Publish, ContentTreeListsEveryFileWithCrcAndSizeUnderThePathOffset) {
  TempDir dir;
  const fs::path game = dir / "game";
  writeFile(game / "check.bin", "123456789");  // the CRC-32 check value is 0xCBF43926
  writeFile(game / "Game" / "Content" / "empty.pak", "");
  writeFile(game / "Game" / "Content" / ".hidden", "h");
  std::string big(300000, '\0');
  for (size_t i = 0; i < big.size(); ++i) big[i] = static_cast<char>(i * 7);
  writeFile(game / "Game" / "Content" / "big.pak", big);

  const ToolRun run = publish(dir, {"--game", game.string(), "--version", "2.0.0", "--path-offset",
                                    "paks/2.0.0", "--out", (dir / "root").string()});
  ASSERT_EQ(run.code, 0) << run.err;

  const std::string text = readFile(dir / "root" / "manifest.json");
  EXPECT_EQ(text.find(' '), std::string::npos) << "compact";
  const GameManifest m = readManifestFile(dir / "root" / "manifest.json");
  EXPECT_EQ(m.Version, "2.0.0");
  EXPECT_EQ(m.PathOffset, "paks/2.0.0");
  ASSERT_EQ(m.Paks.size(), 4u);
  // Sorted by name, "/" between parts, files served below the path offset byte for byte.
  EXPECT_EQ(m.Paks[0].Name, "Game/Content/.hidden");
  EXPECT_EQ(m.Paks[1].Name, "Game/Content/big.pak");
  EXPECT_EQ(m.Paks[1].SizeInBytes, 300000);
  EXPECT_EQ(m.Paks[2].Name, "Game/Content/empty.pak");
  EXPECT_EQ(m.Paks[2].CRC, 0u);
  EXPECT_EQ(m.Paks[2].SizeInBytes, 0);
  EXPECT_EQ(m.Paks[3].Name, "check.bin");
  EXPECT_EQ(m.Paks[3].CRC, 0xCBF43926u);
  EXPECT_EQ(m.Paks[3].SizeInBytes, 9);
  for (const auto& p : m.Paks)
    EXPECT_EQ(readFile(dir / "root" / "paks" / "2.0.0" / p.Name), readFile(game / p.Name))
        << p.Name;
}

TEST(Publish, RefusesTreesTheLauncherCouldNotInstallAndWritesNoManifest) {
  struct Case {
    std::string label;
    std::string fileName;  // a file placed in the game folder besides "ok.pak"
    std::string pathOffset;
    std::string version;
    std::string message;  // part of the error text
  };
  const std::vector<Case> cases = {
      {"backslash in a name", "a\\b.pak", "v1", "1", "character '\\'"},
      {"space in a name", "a b.pak", "v1", "1", "character ' '"},
      {"percent in a name", "a%41.pak", "v1", "1", "character '%'"},
      {"drive-like name", "c:x.pak", "v1", "1", "character ':'"},
      {"climbing path offset", "", "../v1", "1", "\"..\" part"},
      {"absolute path offset", "", "/v1", "1", "absolute path"},
      {"empty path offset", "", "", "1", "path offset is empty"},
      {"trailing slash in the offset", "", "v1/", "1", "empty part"},
      {"unfinished version", "", "v1", "--", "unfinished"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.label);
    TempDir dir;
    writeFile(dir / "game" / "ok.pak", "ok");
    if (!c.fileName.empty()) writeFile(dir / "game" / c.fileName, "x");
    const ToolRun run =
        publish(dir, {"--game", (dir / "game").string(), "--version", c.version, "--path-offset",
                      c.pathOffset, "--out", (dir / "root").string()});
    EXPECT_EQ(run.code, 1);
    EXPECT_NE(run.err.find(c.message), std::string::npos) << run.err;
    EXPECT_FALSE(fs::exists(dir / "root" / "manifest.json"));
  }
}

TEST(Publish, RefusesLinksOverlapsAndAnOccupiedVersionFolder) {
  TempDir dir;
  const fs::path game = dir / "game";
  writeFile(game / "ok.pak", "ok");
  const auto tree = [&](const fs::path& out, const std::string& offset) {
    return publish(dir, {"--game", game.string(), "--version", "1", "--path-offset", offset,
                         "--out", out.string()});
  };

  EXPECT_EQ(tree(game / "root", "v1").code, 1) << "a tree inside the game folder";
  EXPECT_EQ(tree(dir.path(), "game").code, 1) << "the version folder is the game folder";

  ASSERT_EQ(tree(dir / "root", "v1").code, 0);
  const std::string first = readFile(dir / "root" / "manifest.json");
  ToolRun again = tree(dir / "root", "v1");
  EXPECT_EQ(again.code, 1);
  EXPECT_NE(again.err.find("new --path-offset"), std::string::npos) << again.err;
  EXPECT_EQ(readFile(dir / "root" / "manifest.json"), first);

  fs::create_symlink("/etc/hostname", game / "link.pak");
  ToolRun linked = tree(dir / "root", "v2");
  EXPECT_EQ(linked.code, 1);
  EXPECT_NE(linked.err.find("symbolic link"), std::string::npos) << linked.err;
  EXPECT_EQ(readFile(dir / "root" / "manifest.json"), first);

  EXPECT_NE(publish(dir, {"--game", game.string()}).code, 0) << "missing options";
  EXPECT_NE(publish(dir, {"--bogus", "x"}).code, 0);
}

TEST(Publish, SampleGameHasTheChosenFilesAndAGameThatRecordsItsArguments) {
  TempDir dir;
  const fs::path game = dir / "sample";
  ASSERT_EQ(publish(dir, {"sample-game", "--out", game.string(), "--files", "3", "--size", "140000",
                          "--seconds", "0"})
                .code,
            0);
  const fs::path exe = game / "Game" / "Binaries" / "Win64" / "Game.exe";
  int datafiles = 0;
  std::set<std::string> contents;
  for (const auto& e : fs::recursive_directory_iterator(game)) {
    if (!e.is_regular_file() || e.path() == exe) continue;
    ++datafiles;
    EXPECT_EQ(fs::file_size(e.path()), 140000u);
    contents.insert(readFile(e.path()));
  }
  EXPECT_EQ(datafiles, 3);
  EXPECT_EQ(contents.size(), 3u) << "each file its own bytes";

  // A second sample of the same shape is byte-identical, so its manifest is too.
  ASSERT_EQ(publish(dir, {"sample-game", "--out", (dir / "again").string(), "--files", "3",
                          "--size", "140000", "--seconds", "0"})
                .code,
            0);
  EXPECT_EQ(readFile(dir / "again" / "Game" / "Content" / "Paks" / "pakchunk0002.pak"),
            readFile(game / "Game" / "Content" / "Paks" / "pakchunk0002.pak"));

  // The sample game runs and notes how it was started.
  std::vector<std::string> args = {exe.string(), "-userdir=\"/x y\"", "two words"};
  std::vector<char*> argv;
  for (auto& a : args) argv.push_back(a.data());
  argv.push_back(nullptr);
  pid_t pid = 0;
  ASSERT_EQ(posix_spawn(&pid, argv[0], nullptr, nullptr, argv.data(), environ), 0);
  int status = 0;
  ::waitpid(pid, &status, 0);
  EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);
  EXPECT_EQ(readFile(exe.parent_path() / "last-start.txt"),
            exe.string() + "\n-userdir=\"/x y\"\ntwo words\n");

  EXPECT_EQ(
      publish(dir, {"sample-game", "--out", game.string(), "--files", "1", "--size", "1"}).code, 1)
      << "an occupied folder is refused";
  EXPECT_EQ(
      publish(dir, {"sample-game", "--out", (dir / "n").string(), "--files", "-1", "--size", "1"})
          .code,
      1);
}

}  // namespace
}  // namespace vm::test
