// The publishing tool, run as the publisher runs it: a real executable on real folders.
#include <gtest/gtest.h>

#include <set>

#include "launcher/base/path.h"
#include "launcher/delta/block_hashes.h"
#include "launcher/delta/block_index.h"
#include "launcher/manifest/read.h"
#include "tests/support/manifest_records.h"
#include "tests/support/test_support.h"
#include "tests/support/tool_run.h"

namespace vm::test {
namespace {

#ifdef _WIN32
constexpr const char* kExecutableSuffix = ".exe";
#else
constexpr const char* kExecutableSuffix = "";
#endif

// Runs the tool with its output kept in files of the test's folder.
ToolRun publish(const TempDir& dir, std::vector<std::string> args) {
  // Callers pass the options alone. The vector is taken by value, so putting the tool's path in
  // front leaves the caller's list as it was.
  args.insert(args.begin(), std::string(LAUNCHER_BINARY_DIR) + "/publish" + kExecutableSuffix);
  return runTool(args, dir.path());
}

// The tree's manifest as the launcher reads it: in the form its compact scan takes.
GameManifest readTreeManifest(const fs::path& path) {
  auto listing = readManifestFile(path::toUtf8(path));
  EXPECT_TRUE(listing.ok());
  if (!listing) return {};
  EXPECT_EQ(listing->Path, ReadPath::Compact);
  return toManifest(*listing);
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
  const GameManifest m = readTreeManifest(dir / "root" / "manifest.json");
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

// Both builds run this test against the same text, so a tree published on Windows has the very
// manifest the same tree has when published on Linux: names in UTF-8 with "/" between their
// parts, whatever the folders are called and whatever separator the system writes.
TEST(Publish, TheManifestOfATreeIsTheSameTextOnEverySystem) {
  TempDir dir;
  // Characters outside any single-byte code page, in the folders and in the names.
  const fs::path game = dir.path() / path::fromUtf8("ゲーム");
  const fs::path root = dir.path() / path::fromUtf8("公開");
  writeFile(game / path::fromUtf8("Game/Content/Paks/pakchunk0.pak"), "123456789");
  writeFile(game / path::fromUtf8("Game/Content/Ünïcödé/straße.pak"), "");
  writeFile(game / path::fromUtf8("Game/Binaries/Win64/Game.exe"), "MZ");

  // The paths go through toUtf8 because on Windows string() converts to the system's code page,
  // which may not hold these characters.
  const ToolRun run = publish(dir, {"--game", path::toUtf8(game), "--version", "1.2.0",
                                    "--path-offset", "paks/1.2.0", "--out", path::toUtf8(root)});
  ASSERT_EQ(run.code, 0) << run.err;
  // Comparing the whole text also fixes the order of the keys and the lack of a final newline.
  // 3421780262 is 0xCBF43926 in decimal, the check value of "123456789". "Paks" sorts before
  // "Ünïcödé" because "P" is 0x50 and the UTF-8 form of "Ü" starts with 0xC3.
  EXPECT_EQ(readFile(root / "manifest.json"),
            R"({"version":"1.2.0","pathOffset":"paks/1.2.0","paks":[)"
            R"({"name":"Game/Binaries/Win64/Game.exe","cRC":2410715997,"sizeInBytes":2,)"
            R"("fastVerify":0},)"
            R"({"name":"Game/Content/Paks/pakchunk0.pak","cRC":3421780262,"sizeInBytes":9,)"
            R"("fastVerify":0},)"
            R"({"name":"Game/Content/Ünïcödé/straße.pak","cRC":0,"sizeInBytes":0,)"
            R"("fastVerify":0}]})");
  EXPECT_TRUE(fs::exists(root / path::fromUtf8("paks/1.2.0/Game/Content/Ünïcödé/straße.pak")));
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
#ifndef _WIN32
      // Names Windows cannot hold in the first place.
      {"backslash in a name", "a\\b.pak", "v1", "1", "character '\\'"},
      {"drive-like name", "c:x.pak", "v1", "1", "character ':'"},
#endif
      {"space in a name", "a b.pak", "v1", "1", "character ' '"},
      {"percent in a name", "a%41.pak", "v1", "1", "character '%'"},
      {"climbing path offset", "", "../v1", "1", "\"..\" part"},
      {"absolute path offset", "", "/v1", "1", "absolute path"},
      {"empty path offset", "", "", "1", "path offset is empty"},
      {"trailing slash in the offset", "", "v1/", "1", "empty part"},
      {"backslash in the offset", "", "v1\\x", "1", "character '\\'"},
      {"unfinished version", "", "v1", "--", "unfinished"},
      {"offset of another version's indexes", "", "v1.blockindex/x", "1", "block indexes"},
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

TEST(Publish, RefusesOverlapsAndAnOccupiedVersionFolder) {
  TempDir dir;
  const fs::path game = dir / "game";
  writeFile(game / "ok.pak", "ok");
  const auto tree = [&](const fs::path& out, const std::string& offset) {
    return publish(dir, {"--game", game.string(), "--version", "1", "--path-offset", offset,
                         "--out", out.string()});
  };

  EXPECT_EQ(tree(game / "root", "v1").code, 1) << "a tree inside the game folder";
  // With the output at the test's folder and the offset "game", the version folder resolves to
  // dir/game, the source itself.
  EXPECT_EQ(tree(dir.path(), "game").code, 1) << "the version folder is the game folder";

  // The refusal below depends on this run having filled root/v1, hence ASSERT.
  ASSERT_EQ(tree(dir / "root", "v1").code, 0);
  const std::string first = readFile(dir / "root" / "manifest.json");
  ToolRun again = tree(dir / "root", "v1");
  EXPECT_EQ(again.code, 1);
  EXPECT_NE(again.err.find("new --path-offset"), std::string::npos) << again.err;
  EXPECT_EQ(readFile(dir / "root" / "manifest.json"), first);

  // For wrong usage the test asks just for a nonzero code, while the refusals above are held to
  // exactly 1.
  EXPECT_NE(publish(dir, {"--game", game.string()}).code, 0) << "missing options";
  EXPECT_NE(publish(dir, {"--bogus", "x"}).code, 0);
}

TEST(Publish, FilesAboveTheThresholdGetABlockIndexBesideTheVersionFolder) {
  TempDir dir;
  const fs::path game = dir / "game";
  const std::string big = makeContent(delta::kIndexThreshold + 5000, 3);
  writeFile(game / "Paks" / "big.pak", big);
  writeFile(game / "Paks" / "edge.pak", makeContent(delta::kIndexThreshold, 4));
  ASSERT_EQ(publish(dir, {"--game", game.string(), "--version", "2", "--path-offset", "PC/2",
                          "--out", (dir / "root").string()})
                .code,
            0);
  const GameManifest m = readTreeManifest(dir / "root" / "manifest.json");
  auto index =
      delta::readBlockIndex(readFile(dir / "root" / "PC" / "2.blockindex" / "Paks" / "big.pak"));
  ASSERT_TRUE(index.ok()) << index.error().message;
  EXPECT_EQ(index->fileSize, big.size());
  EXPECT_EQ(index->fileCrc, m.Paks[0].CRC);
  EXPECT_EQ(
      index->blocks[0].strong,
      delta::strongSum(reinterpret_cast<const unsigned char*>(big.data()), delta::kBlockSize));
  // A file of the threshold itself, and the files' own tree, stay as they were.
  EXPECT_FALSE(fs::exists(dir / "root" / "PC" / "2.blockindex" / "Paks" / "edge.pak"));
  EXPECT_EQ(readFile(dir / "root" / "PC" / "2" / "Paks" / "big.pak"), big);
  EXPECT_EQ(m.Paks.size(), 2u);

  // A version whose index folder is taken gets no tree.
  writeFile(dir / "root" / "PC" / "3.blockindex" / "stray", "x");
  const ToolRun taken = publish(dir, {"--game", game.string(), "--version", "3", "--path-offset",
                                      "PC/3", "--out", (dir / "root").string()});
  EXPECT_EQ(taken.code, 1);
  EXPECT_NE(taken.err.find("3.blockindex already holds files"), std::string::npos) << taken.err;
}

TEST(Publish, SampleGameHasTheChosenFilesAndTheSameBytesEveryTime) {
  TempDir dir;
  const fs::path game = dir / "sample";
  ASSERT_EQ(publish(dir, {"sample-game", "--out", game.string(), "--files", "3", "--size", "140000",
                          "--seconds", "0"})
                .code,
            0);
  const fs::path exe = game / "Game" / "Binaries" / "Win64" / "Game.exe";
  EXPECT_TRUE(fs::is_regular_file(exe));
  int datafiles = 0;
  // A set keeps equal contents once, so its size reaches 3 only if no two data files match.
  std::set<std::string> contents;
  for (const auto& e : fs::recursive_directory_iterator(game)) {
    // The executable is left out of the count and the size check. Comparing paths works because
    // the iterator builds its entries from the same game path as exe.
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

  // The folder still holds the sample made at the top of this test.
  EXPECT_EQ(
      publish(dir, {"sample-game", "--out", game.string(), "--files", "1", "--size", "1"}).code, 1)
      << "an occupied folder is refused";
  // The folder "n" was not created before, so this refusal is about the count of -1 and not about
  // an occupied folder.
  EXPECT_EQ(
      publish(dir, {"sample-game", "--out", (dir / "n").string(), "--files", "-1", "--size", "1"})
          .code,
      1);
}

}  // namespace
}  // namespace vm::test
