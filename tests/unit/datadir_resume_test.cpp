// A data folder move cut short by a kill: the next start finishes or undoes it from the record
// the move left beside the executable. Each case leaves the record, the folders and
// preference.json as a kill at that moment leaves them, then starts the App again.
#include <gtest/gtest.h>

#include <filesystem>
#include <set>

#include "tests/support/test_app.h"
#include "tests/unit/datadir_fixture.h"

namespace vm::test {
namespace {

constexpr const char* kRecord = "datadir-move.json";

// Every entry below `root` that is not a folder, and every empty folder, relative and sorted.
std::set<std::string> entries(const fs::path& root) {
  std::set<std::string> out;
  for (const auto& e : fs::recursive_directory_iterator(root)) {
    if (e.is_directory() && !fs::is_empty(e.path())) continue;
    out.insert(fs::relative(e.path(), root).generic_string());
  }
  return out;
}

struct InterruptedMoveTest : DataDirTest {
  fs::path target = dir / "new data";

  // The installation, and in the chosen folder what was there before the move: a file the
  // copy overwrites and files of its own.
  void SetUp() override {
    install(old(), dir / "outside");
    writeFile(target / "game/Game.exe", "stale");
    writeFile(target / "game/mods/extra.pak", "extra");
    writeFile(target / "notes.txt", "theirs");
  }
  // The record as the move writes it before it copies: the paths it writes that were there.
  void writeRecord(const fs::path& from, const fs::path& to) {
    writeFile(dir / kRecord, R"({"from":)" + jsonText(from.string()) + R"(,"to":)" +
                                 jsonText(to.string()) + R"(,"existed":["game","game/Game.exe"]})");
  }
  void nameInPreferences(const fs::path& data) {
    writeFile(dir / "preference.json", R"({"dataPath":)" + jsonText(data.string()) + "}");
  }
  // The copy as far as the kill let it come: the manifest, then the files one by one, the
  // last one torn unless the copy is whole.
  void copy(bool whole) {
    writeFile(target / "manifest.json", kManifest);
    writeOld(target / "game/Game.exe", "exe");
    if (!whole) {
      writeFile(target / "game/paks/a.pak", std::string(1000, 'a'));
      return;
    }
    writeOld(target / "game/paks/a.pak", std::string(70000, 'a'));
    writeOld(target / "game/paks/deep/b.pak", "b");
  }
  void expectTargetAsBefore() {
    // The overwritten file was there before: it stays, with what the copy put in it.
    EXPECT_EQ(entries(target),
              (std::set<std::string>{"game/Game.exe", "game/mods/extra.pak", "notes.txt"}));
    EXPECT_EQ(readFile(target / "game/mods/extra.pak"), "extra");
    EXPECT_EQ(readFile(target / "notes.txt"), "theirs");
  }
  void expectOldWhole() {
    expectOldIntact();
    EXPECT_EQ(readFile(old() / "game/.hidden"), "h");
    EXPECT_EQ(readFile(old() / "notes.txt"), "mine");
  }
};

TEST_F(InterruptedMoveTest, BeforeTheNewFolderIsNamedTheCopyIsUndone) {
  for (const bool whole : {false, true}) {
    SCOPED_TRACE(whole ? "killed after the copy" : "killed during the copy");
    const fs::path data = old();
    copy(whole);
    writeRecord(data, target);
    nameInPreferences(data);

    auto next = makeTestApp(dir);
    EXPECT_EQ(next.app->GetPreference().DataPath, data.string());
    expectOldWhole();
    expectTargetAsBefore();
    EXPECT_FALSE(fs::exists(dir / kRecord));
    EXPECT_EQ(
        next.logger->lines(),
        std::vector<std::string>{"ChangeDataDir interrupted move from " + data.string() + " to " +
                                 target.string() + " undone: " + (whole ? "3" : "2") +
                                 " files removed from " + target.string()});
  }
}

TEST_F(InterruptedMoveTest, OnceTheNewFolderIsNamedTheOldOneIsEmptiedAsAMoveEmptiesIt) {
  const fs::path data = old();
  copy(true);
  writeRecord(data, target);
  nameInPreferences(target);
  // The kill came while the old files went, before the folders they emptied; a file there
  // has no copy in the new folder.
  fs::remove(data / "game/paks/deep/b.pak");
  writeOld(data / "game/late.pak", "late");

  auto next = makeTestApp(dir);
  EXPECT_EQ(next.app->GetPreference().DataPath, target.string());
  EXPECT_EQ(entries(data),
            (std::set<std::string>{"game/.cache/c", "game/.hidden", "game/empty/inner",
                                   "game/late.pak", "notes.txt"}));
  EXPECT_EQ(readFile(target / "manifest.json"), kManifest);
  EXPECT_EQ(readFile(target / "game/Game.exe"), "exe");
  EXPECT_EQ(readFile(target / "game/paks/a.pak"), std::string(70000, 'a'));
  EXPECT_EQ(readFile(target / "game/paks/deep/b.pak"), "b");
  EXPECT_EQ(readFile(target / "game/mods/extra.pak"), "extra");
  EXPECT_FALSE(fs::exists(dir / kRecord));
  EXPECT_EQ(next.logger->lines(),
            (std::vector<std::string>{
                "ChangeDataDir interrupted move from " + data.string() + " to " + target.string() +
                    " finished: 3 files removed from " + data.string(),
                "ChangeDataDir kept 4 entries that were not moved in " + (data / "game").string() +
                    R"(: ".cache/c" ".hidden" "empty/inner" "late.pak")"}));
}

TEST_F(InterruptedMoveTest, ARecordThatIsDamagedOrNamesOtherFoldersIsRemovedAndNothingElse) {
  const fs::path data = old();
  copy(false);
  nameInPreferences(data);
  const struct {
    const char* what;
    std::string record;
    std::string line;
  } cases[] = {
      {"torn", R"({"from":)" + jsonText(data.string()),
       "ChangeDataDir move record " + (dir / kRecord).string() + " unreadable, removed: "},
      {"no folders", R"({"existed":[]})",
       "ChangeDataDir move record " + (dir / kRecord).string() + " unreadable, removed: "},
      {"other folders",
       R"({"from":)" + jsonText((dir / "x").string()) + R"(,"to":)" + jsonText(target.string()) +
           R"(,"existed":[]})",
       "ChangeDataDir move record from " + (dir / "x").string() + " to " + target.string() +
           " names neither the data folder " + data.string() + ": removed"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    writeFile(dir / kRecord, c.record);
    auto next = makeTestApp(dir);
    EXPECT_EQ(next.app->GetPreference().DataPath, data.string());
    expectOldWhole();
    EXPECT_EQ(readFile(target / "game/paks/a.pak"), std::string(1000, 'a'));
    EXPECT_EQ(readFile(target / "manifest.json"), kManifest);
    EXPECT_FALSE(fs::exists(dir / kRecord));
    ASSERT_EQ(next.logger->lines().size(), 1u);
    EXPECT_EQ(next.logger->lines()[0].rfind(c.line, 0), 0u) << next.logger->lines()[0];
  }
}

// The record the cases above leave is the one a move writes: it is on the disk before the
// first file is copied, and gone once the move is done.
class RecordReadingPlatform : public TestPlatform {
 public:
  explicit RecordReadingPlatform(const fs::path& dir)
      : TestPlatform((dir / "vellmarch-launcher").string()), record_(dir / kRecord) {}
  Result<std::vector<std::string>> copyTree(const std::string& from,
                                            const std::string& to) override {
    recordAtCopy = fs::exists(record_) ? readFile(record_) : "";
    return TestPlatform::copyTree(from, to);
  }
  std::string recordAtCopy;

 private:
  fs::path record_;
};

TEST(DataDirRecord, AMoveIsRecordedBeforeItCopiesAndTheRecordGoesWithTheMove) {
  TempDir dir;
  AppServices services;
  auto platform = std::make_shared<RecordReadingPlatform>(dir.path());
  services.platform = platform;
  auto t = makeTestApp(dir, testConfig(), services);
  const fs::path old = t.app->GetPreference().DataPath;
  install(old, dir / "outside");
  const fs::path target = dir / "new data";
  writeFile(target / "game/Game.exe", "stale");
  writeFile(target / "game/mods/extra.pak", "extra");
  t.shell->queuePickerAnswer(target.string());
  ASSERT_TRUE(t.app->ChangeDataDir("t").IsChanged);
  EXPECT_EQ(platform->recordAtCopy, R"({"from":)" + jsonText(old.string()) + R"(,"to":)" +
                                        jsonText(target.string()) +
                                        R"(,"existed":["game","game/Game.exe"]})");
  EXPECT_FALSE(fs::exists(dir / kRecord));
}

}  // namespace
}  // namespace vm::test
