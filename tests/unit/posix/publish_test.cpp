// The publishing tool on what only POSIX systems have: symbolic links, file modes, and a sample
// game that is a shell script.
#include <gtest/gtest.h>
#include <spawn.h>
#include <sys/wait.h>

#include "tests/support/test_support.h"
#include "tests/support/tool_run.h"

// Runs the built publish tool as a child process and judges it by its exit code, its error text
// and the tree it leaves on disk. Each test works in its own temporary folder, with the game as
// input and a separate output folder beside it, so no state passes between tests. The last test
// goes one step further and starts the sample game that the tool generated, then reads the file
// that game wrote.
extern char** environ;

namespace vm::test {
namespace {

ToolRun publish(const TempDir& dir, std::vector<std::string> args) {
  args.insert(args.begin(), std::string(LAUNCHER_BINARY_DIR) + "/publish");
  return runTool(args, dir.path());
}

TEST(PublishPosix, RefusesALinkAndKeepsTheManifestBefore) {
  TempDir dir;
  const fs::path game = dir / "game";
  writeFile(game / "ok.pak", "ok");
  // Both runs share the game folder and the output root and differ only in the offset, so a "v2"
  // folder can come from nothing but the second run.
  const auto tree = [&](const std::string& offset) {
    return publish(dir, {"--game", game.string(), "--version", "1", "--path-offset", offset,
                         "--out", (dir / "root").string()});
  };
  ASSERT_EQ(tree("v1").code, 0);
  const std::string first = readFile(dir / "root" / "manifest.json");

  fs::create_symlink("/etc/hostname", game / "link.pak");
  ToolRun linked = tree("v2");
  EXPECT_EQ(linked.code, 1);
  EXPECT_NE(linked.err.find("symbolic link"), std::string::npos) << linked.err;
  EXPECT_EQ(readFile(dir / "root" / "manifest.json"), first);
  EXPECT_FALSE(fs::exists(dir / "root" / "v2")) << "no half tree left";
}

TEST(PublishPosix, TheGamesExecutablesStayExecutableInTheTree) {
  TempDir dir;
  writeProgram(dir / "game" / "Game.exe", "#!/bin/sh\n");
  writeFile(dir / "game" / "data.pak", "d");
  // 0640 is not what a new file gets under the common umask of 022 (0644), so finding it in the
  // tree shows that the mode was carried over.
  fs::permissions(dir / "game" / "data.pak", fs::perms(0640));
  ASSERT_EQ(publish(dir, {"--game", (dir / "game").string(), "--version", "1", "--path-offset",
                          "v1", "--out", (dir / "root").string()})
                .code,
            0);
  EXPECT_EQ(fs::status(dir / "root" / "v1" / "Game.exe").permissions(), fs::perms(0755));
  EXPECT_EQ(fs::status(dir / "root" / "v1" / "data.pak").permissions(), fs::perms(0640));
}

TEST(PublishPosix, TheSampleGameRunsAndRecordsItsArguments) {
  TempDir dir;
  const fs::path game = dir / "sample";
  ASSERT_EQ(publish(dir, {"sample-game", "--out", game.string(), "--files", "0", "--size", "0",
                          "--seconds", "0"})
                .code,
            0);
  const fs::path exe = game / "Game" / "Binaries" / "Win64" / "Game.exe";
  // No shell stands between the test and the script, so the quotes and the spaces are part of the
  // arguments and must come back literally, one argument to a line.
  std::vector<std::string> args = {exe.string(), "-userdir=\"/x y\"", "two words"};
  std::vector<char*> argv;
  // The pointers lead into the strings of args, which must neither change nor go away before the
  // spawn.
  for (auto& a : args) argv.push_back(a.data());
  argv.push_back(nullptr);
  pid_t pid = 0;
  ASSERT_EQ(posix_spawn(&pid, argv[0], nullptr, nullptr, argv.data(), environ), 0);
  int status = 0;
  ::waitpid(pid, &status, 0);
  // WEXITSTATUS means something only after a normal exit, so WIFEXITED is asked first.
  EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);
  EXPECT_EQ(readFile(exe.parent_path() / "last-start.txt"),
            exe.string() + "\n-userdir=\"/x y\"\ntwo words\n");
}

}  // namespace
}  // namespace vm::test
