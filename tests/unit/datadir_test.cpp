// Moving and erasing the data folder.
#include <gtest/gtest.h>

#include <filesystem>
#include <mutex>

#include "launcher/manifest/journal.h"
#include "tests/support/test_app.h"
#include "tests/unit/datadir_fixture.h"
#include "tests/unit/update_fixture.h"

namespace vm::test {
namespace {

TEST_F(DataDirTest, MovesTheInstallationAndKeepsTimes) {
  ASSERT_TRUE(t.app);
  install(old(), dir / "outside");
  const fs::path target = dir / "elsewhere/new data";
  // Files already at the target: one is overwritten, one that the old folder lacks stays.
  writeFile(target / "game/Game.exe", "stale");
  writeFile(target / "game/mods/extra.pak", "extra");

  const auto r = pick(target.string());
  EXPECT_TRUE(r.IsSuccess);
  EXPECT_TRUE(r.IsChanged);
  EXPECT_EQ(r.NewPath, target.string());
  EXPECT_EQ(t.app->GetPreference().DataPath, target.string());
  EXPECT_EQ(t.shell->pickerTitles(), std::vector<std::string>{"Change path"});
  // The dialog opened at the data folder it moves from.
  EXPECT_EQ(t.shell->pickerStartFolders(), std::vector<std::string>{(dir / "data").string()});
  // Saved at once: a launcher that ends without its shutdown still finds the moved data.
  EXPECT_NE(readFile(dir / "preference.json").find(json::write(target.string())),
            std::string::npos);
  EXPECT_EQ(makeTestApp(dir).app->GetPreference().DataPath, target.string());

  EXPECT_EQ(readFile(target / "manifest.json"), kManifest);
  EXPECT_EQ(readFile(target / "game/Game.exe"), "exe");
  EXPECT_EQ(readFile(target / "game/paks/a.pak"), std::string(70000, 'a'));
  EXPECT_EQ(readFile(target / "game/mods/extra.pak"), "extra");
  for (const char* name : {"game/paks/a.pak", "game/paks/deep/b.pak", "game/Game.exe"}) {
    const auto seconds = [](fs::file_time_type t) {
      return std::chrono::duration_cast<std::chrono::seconds>(t.time_since_epoch()).count();
    };
    EXPECT_EQ(seconds(fs::last_write_time(target / name)), seconds(kOldTime)) << name;
  }
  // Hidden entries and empty folders are not part of the copy.
  for (const char* name : {"game/.hidden", "game/.cache", "game/empty", "notes.txt"})
    EXPECT_FALSE(fs::exists(fs::symlink_status(target / name))) << name;

  // The old folder loses what was copied and the folders that emptied; what the copy left out
  // stays (the game may keep its user data there), named in one log line.
  const fs::path before = dir / "data";
  EXPECT_FALSE(fs::exists(before / "manifest.json"));
  for (const char* name : {"game/Game.exe", "game/paks/a.pak", "game/paks/deep"})
    EXPECT_FALSE(fs::exists(fs::symlink_status(before / name))) << name;
  EXPECT_EQ(readFile(before / "game/.hidden"), "h");
  EXPECT_EQ(readFile(before / "game/.cache/c"), "c");
  EXPECT_TRUE(fs::is_directory(before / "game/empty/inner"));
  EXPECT_EQ(readFile(before / "notes.txt"), "mine");
  EXPECT_EQ(t.logger->lines(),
            std::vector<std::string>{"ChangeDataDir kept 3 entries that were not moved in " +
                                     (before / "game").string() +
                                     R"(: ".cache/c" ".hidden" "empty/inner")"});
}

// The counterpart of the move above: with nothing left out of the copy, the old game folder
// disappears and no line is logged. The data folder itself remains. Its path is taken before the
// move, since old() changes with it.
TEST_F(DataDirTest, AMoveOfOnlyWhatWasCopiedLeavesNoOldGameFolder) {
  installPlain(old());
  const fs::path before = old();
  const fs::path target = dir / "new";
  ASSERT_TRUE(pick(target.string()).IsChanged);
  EXPECT_EQ(readFile(target / "game/paks/deep/b.pak"), "b");
  EXPECT_FALSE(fs::exists(before / "game"));
  EXPECT_TRUE(fs::is_directory(before));
  EXPECT_TRUE(t.logger->lines().empty());
}

// Three kinds of answer lead to the same result, a success without a change: an empty string for a
// cancelled dialog, an error from the dialog, and the current folder in other spellings. Trailing
// slashes, a "." part and "x/../data" must all be recognised as the same folder, or the App would
// try to move the installation onto itself. NewPath comes back in the stored spelling, not the
// picked one.
TEST_F(DataDirTest, CurrentFolderCancelAndDialogErrorChangeNothing) {
  install(old(), dir / "outside");
  const std::string current = old().string();
  const Result<std::string> answers[] = {
      std::string(),
      makeError("dialog failed"),
      current,
      current + "/",
      current + "//",
      current + "/./",
      (old().parent_path() / "x/../data").string(),
  };
  for (const auto& answer : answers) {
    SCOPED_TRACE(answer ? *answer : answer.error().message);
    expectUnchanged(pick(answer), current, true);
    expectOldIntact();
  }
  EXPECT_TRUE(t.logger->lines().empty());
}

TEST_F(DataDirTest, TheDialogOpensAtTheNearestFolderThatExists) {
  // Before the first download there is no data folder yet, nor maybe the folders above it.
  std::error_code ec;
  fs::remove_all(old(), ec);
  for (const fs::path& data : {dir / "data", dir / "not yet/made/data"}) {
    AppTestPeer::preference(*t.app).setDataPath(data.string());
    expectUnchanged(pick(std::string()), data.string(), true);
  }
  EXPECT_EQ(t.shell->pickerStartFolders(), (std::vector<std::string>{dir.str(), dir.str()}));
}

// With no context the App has nobody to ask, and the call must end as a failed dialog does:
// success, no change, the path as before.
TEST_F(DataDirTest, WithoutAShellTheDialogCountsAsFailed) {
  AppTestPeer::setContext(*t.app, nullptr);
  const std::string current = old().string();
  expectUnchanged(t.app->ChangeDataDir("x"), current, true);
}

// An empty data folder is a valid thing to move. The target is created with its missing parents,
// but no empty game folder or manifest is made up in it, and the result still counts as a change.
TEST_F(DataDirTest, MovingNothingCreatesTheFolderAndSucceeds) {
  const fs::path target = dir / "a/b/c";
  const auto r = pick(target.string());
  EXPECT_TRUE(r.IsSuccess);
  EXPECT_TRUE(r.IsChanged);
  EXPECT_TRUE(fs::is_directory(target));
  EXPECT_FALSE(fs::exists(target / "game"));
  EXPECT_FALSE(fs::exists(target / "manifest.json"));
}

TEST_F(DataDirTest, RefusesFoldersInsideOneAnother) {
  install(old(), dir / "outside");
  const std::string current = old().string();
  // One target exists already and the other does not, so the check cannot depend on the folder
  // being there.
  const std::string inside[] = {(old() / "game").string(), (old() / "game/paks/new").string()};
  for (const auto& target : inside) {
    SCOPED_TRACE(target);
    expectUnchanged(pick(target), current, false);
    expectOldIntact();
    EXPECT_FALSE(fs::exists(fs::path(target) / "manifest.json"));
  }
  // The refusal has to come before the target is created; otherwise the old game folder would gain
  // an empty "new".
  EXPECT_FALSE(fs::exists(old() / "game/paks/new"));
  const auto lines = t.logger->lines();
  ASSERT_EQ(lines.size(), 2u);
  // rfind with position 0 matches at the start alone, so this tests a prefix: the old path, then
  // the picked one, then a reason whose wording is left open.
  EXPECT_EQ(lines[0].rfind("ChangeDataDir Failed " + current + " " + inside[0] + " ", 0), 0u)
      << lines[0];
}

TEST_F(DataDirTest, RefusesAnOldFolderInsideTheNewGameFolder) {
  // The data folder lies at <new>/game/data: moving to <new> would copy the tree into itself.
  const fs::path outer = dir / "outer";
  const fs::path nested = outer / "game/data";
  // Changing the preference redirects old() as well, so expectOldIntact below looks at the nested
  // folder.
  AppTestPeer::preference(*t.app).setDataPath(nested.string());
  install(nested, dir / "outside");
  expectUnchanged(pick(outer.string()), nested.string(), false);
  expectOldIntact();
  EXPECT_FALSE(fs::exists(outer / "manifest.json"));
  EXPECT_TRUE(t.logger->contains("ChangeDataDir Failed " + nested.string() + " " + outer.string()));
}

// Goes through three obstacles in turn: a parent that is a plain file, a target whose manifest
// cannot be written, and an unusable target when there is nothing to copy. Each must report a
// failure and leave the preference as it was.
TEST_F(DataDirTest, TargetThatCannotBeWrittenLeavesTheInstallation) {
  install(old(), dir / "outside");
  writeFile(dir / "plain-file", "x");
  const std::string current = old().string();
  const std::string target = (dir / "plain-file/sub").string();
  expectUnchanged(pick(target), current, false);
  expectOldIntact();
  EXPECT_TRUE(t.logger->contains("ChangeDataDir Failed " + current + " " + target));

  // The manifest cannot be written: nothing else is copied.
  const fs::path blocked = dir / "blocked";
  // A folder that already has the manifest's name makes writing a file there fail, while the
  // target itself stays usable.
  fs::create_directories(blocked / "manifest.json");
  expectUnchanged(pick(blocked.string()), current, false);
  expectOldIntact();
  // Holds only while the manifest is written before the tree is copied; the other order would
  // leave a game folder here.
  EXPECT_FALSE(fs::exists(blocked / "game"));

  // With nothing to move the folder still has to come into being.
  t.app->ClearData();
  expectUnchanged(pick(target), current, false);
  expectUnchanged(pick((dir / "plain-file").string()), current, false);
  // A plain file picked as the target must not be replaced by a folder.
  EXPECT_EQ(readFile(dir / "plain-file"), "x");
}

// A tree copy that fails after the manifest went across, as a full disk or a broken drive
// would make it.
class FailingCopyPlatform : public TestPlatform {
 public:
  using TestPlatform::TestPlatform;
  // Fails without touching a file. Its text returns at the end of the App's log line, where the
  // test looks for it.
  Result<std::vector<std::string>> copyTree(const std::string&, const std::string&) override {
    return makeError("disk gone");
  }
};

// Records whether the old installation was still whole when the copy was flushed; a failing
// flush stands for a volume that cannot say its data is safe.
class FlushRecordingPlatform : public TestPlatform {
 public:
  // The old game folder is handed in from outside because the platform exists before the App that
  // could name its data folder.
  FlushRecordingPlatform(std::string exe, fs::path oldGame, bool fail)
      : TestPlatform(std::move(exe)), oldGame_(std::move(oldGame)), fail_(fail) {}
  // Notes the folder and the state of the old installation before it returns, so the failing case
  // is recorded too. The file it looks for lies deepest in the tree, and its absence would show
  // that removal had already begun.
  Result<void> flushVolume(const std::string& folder) override {
    flushed.push_back(folder);
    oldWholeAtFlush = fs::exists(oldGame_ / "paks/deep/b.pak");
    if (fail_) return makeError("flush failed");
    return TestPlatform::flushVolume(folder);
  }
  std::vector<std::string> flushed;
  bool oldWholeAtFlush = false;

 private:
  fs::path oldGame_;
  bool fail_;
};

// Runs once with a working flush and once with a failing one, each in a fresh folder. The old
// files must still be there at the flush in both runs, since a crash between removal and flush
// could lose the only copy.
TEST(DataDir, TheCopyReachesTheDiskBeforeTheOldInstallationGoes) {
  for (const bool fail : {false, true}) {
    TempDir dir;
    AppServices services;
    // Kept under its own type besides the base pointer in services, so that the records can be
    // read after the move.
    auto platform = std::make_shared<FlushRecordingPlatform>((dir / "vellmarch-launcher").string(),
                                                             dir / "data/game", fail);
    services.platform = platform;
    auto t = makeTestApp(dir, testConfig(), services);
    const fs::path old = t.app->GetPreference().DataPath;
    install(old, dir / "outside");
    t.shell->queuePickerAnswer((dir / "new").string());
    const auto r = t.app->ChangeDataDir("t");
    // Comparing the whole list also requires that the flush happens exactly once and names the new
    // folder, not the old one.
    EXPECT_EQ(platform->flushed, std::vector<std::string>{(dir / "new").string()}) << fail;
    EXPECT_TRUE(platform->oldWholeAtFlush) << fail;
    // An unflushed copy counts as a failed move, although the files were copied.
    EXPECT_EQ(r.IsSuccess, !fail);
    if (fail) {
      // The move did not happen: the old installation is whole and still the data folder.
      EXPECT_EQ(t.app->GetPreference().DataPath, old.string());
      EXPECT_EQ(readFile(old / "manifest.json"), kManifest);
      EXPECT_EQ(readFile(old / "game/paks/deep/b.pak"), "b");
    }
  }
}

// The manifest has already been copied when the tree copy fails, so this fixes the order of
// removal: nothing of the old installation may go until the whole copy has succeeded. Otherwise
// the old folder would keep a game without its manifest.
TEST(DataDir, FailedTreeCopyKeepsTheOldManifestAndGame) {
  TempDir dir;
  AppServices services;
  services.platform = std::make_shared<FailingCopyPlatform>((dir / "vellmarch-launcher").string());
  auto t = makeTestApp(dir, testConfig(), services);
  const fs::path old = t.app->GetPreference().DataPath;
  install(old, dir / "outside");
  t.shell->queuePickerAnswer((dir / "new").string());
  const auto r = t.app->ChangeDataDir("t");
  EXPECT_FALSE(r.IsSuccess);
  EXPECT_EQ(r.NewPath, old.string());
  EXPECT_EQ(t.app->GetPreference().DataPath, old.string());
  EXPECT_EQ(readFile(old / "manifest.json"), kManifest);
  EXPECT_EQ(readFile(old / "game/paks/deep/b.pak"), "b");
  EXPECT_TRUE(t.logger->contains("ChangeDataDir Failed " + old.string() + " " +
                                 (dir / "new").string() + " disk gone"));
}

// A move that could not be finished or undone after a kill is not begun; one that cannot name
// the new folder in preference.json fails, and its copy goes at the next start.
TEST_F(DataDirTest, AMoveThatCannotBeRecordedOrSavedFails) {
  install(old(), dir / "outside");
  const std::string current = old().string();
  const fs::path record = dir / "datadir-move.json";
  const auto fail = [&](const fs::path& blocked, const fs::path& target, const char* error) {
    // Nothing can be renamed over a folder that holds something.
    writeFile(blocked / "inside", "x");
    expectUnchanged(pick(target.string()), current, false);
    expectOldIntact();
    EXPECT_TRUE(t.logger->contains("ChangeDataDir Failed " + current + " " + target.string() +
                                   " cannot " + error))
        << error;
    fs::remove_all(blocked);
  };

  fail(record, dir / "first", "record the move");
  EXPECT_TRUE(fs::is_empty(dir / "first"));
  EXPECT_FALSE(fs::exists(record));

  fail(dir / "preference.json", dir / "second", "save preference.json");
  EXPECT_TRUE(fs::exists(record));
  EXPECT_EQ(readFile(dir / "second/game/paks/deep/b.pak"), "b");
  auto next = makeTestApp(dir);
  EXPECT_EQ(next.app->GetPreference().DataPath, current);
  EXPECT_TRUE(fs::is_empty(dir / "second"));
  EXPECT_FALSE(fs::exists(record));
  expectOldIntact();
}

TEST_F(DataDirTest, ClearDataErasesOnlyTheInstallation) {
  install(old(), dir / "outside");
  t.app->ClearData();
  // symlink_status does not follow links, so even a dangling link named "game" would count as
  // still present. The hidden entries go with the folder here, unlike in a move, which leaves them
  // behind.
  EXPECT_FALSE(fs::exists(fs::symlink_status(old() / "game")));
  EXPECT_FALSE(fs::exists(old() / "manifest.json"));
  EXPECT_EQ(readFile(old() / "notes.txt"), "mine");
  // Nothing left: a second erase does nothing and reports nothing.
  t.app->ClearData();
  EXPECT_TRUE(fs::is_directory(old()));
  // Neither erase may log, so a missing installation is not treated as an error.
  EXPECT_TRUE(t.logger->lines().empty());
}

TEST_F(DataDirTest, TheJournalOfAnInterruptedUpdateMovesAndErasesWithTheManifest) {
  ManifestIdentity manifestBytes;
  manifestBytes.add(kManifest);
  const std::string journal = journalHead(manifestBytes) +
                              R"({"name":"paks/a.pak","cRC":1,"sizeInBytes":70000,"fastVerify":3})"
                              "\n";
  installPlain(old());
  writeFile(old() / "manifest.journal", journal);
  const fs::path target = dir / "moved";
  ASSERT_TRUE(pick(target.string()).IsSuccess);
  EXPECT_EQ(readFile(target / "manifest.journal"), journal);
  EXPECT_FALSE(fs::exists(dir / "data" / "manifest.journal"));
  // It still extends the manifest it came with.
  const auto moved = readLocalManifest(target.string());
  ASSERT_TRUE(moved);
  ASSERT_EQ(moved->Paks.size(), 1u);
  EXPECT_EQ(moved->Paks[0].FastVerify, 3);
  t.app->ClearData();
  EXPECT_FALSE(fs::exists(target / "manifest.journal"));
  EXPECT_FALSE(fs::exists(target / "manifest.json"));
}

// A journal already in the chosen folder extends no manifest the move brings: the moved
// manifest takes nothing of it, and the check keeps the file it named.
TEST(DataDir, AJournalAlreadyInTheChosenFolderIsNotFoldedIntoTheMovedManifest) {
  const std::string profile =
      R"({"name":"saves/profile.dat","cRC":7,"sizeInBytes":4,"fastVerify":1})"
      "\n";
  const struct {
    const char* what;
    std::string journal;
  } cases[] = {
      {"of an older launcher, naming no manifest", profile},
      {"naming another manifest", R"({"manifestCRC":1,"manifestSize":2})"
                                  "\n" +
                                      profile},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    UpdateFixture f(Files{{"x.pak", "new"}});
    f.check();
    ASSERT_FALSE(f.app().UpdateGame().IsFailed);
    const fs::path target = f.dir / "moved";
    writeFile(target / "manifest.journal", c.journal);
    writeFile(target / "game/saves/profile.dat", "mine");
    f.t.shell->queuePickerAnswer(target.string());
    ASSERT_TRUE(f.app().ChangeDataDir("t").IsChanged);

    const auto r = f.app().CheckGameUpdate(false);
    EXPECT_EQ(r.Error, "");
    EXPECT_EQ(r.CurrentVersion, "2.0");
    EXPECT_EQ(r.TotalUpdateSize, 0);
    EXPECT_EQ(readFile(target / "game/saves/profile.dat"), "mine");
    EXPECT_FALSE(fs::exists(target / "manifest.journal"));
    EXPECT_TRUE(f.t.logger->contains(
        "[CheckGameUpdate]manifest.journal extends another manifest than manifest.json: removed"));
  }
}

// Holds the App's lock for long operations while a second thread asks for an erase, and expects
// that erase to wait. The checks before the join are EXPECT, not ASSERT: a return with the thread
// still joinable would end the whole process.
TEST_F(DataDirTest, LongOperationsWaitForEachOther) {
  install(old(), dir / "outside");
  std::unique_lock held(AppTestPeer::longOperation(*t.app));
  std::atomic<bool> done{false};
  std::thread eraser([&] {
    t.app->ClearData();
    done = true;
  });
  // Gives the eraser time to do something wrong. A thread that starts late leaves done false
  // anyway, so a slow machine cannot make the test fail, only notice less.
  std::this_thread::sleep_for(std::chrono::milliseconds(50));
  EXPECT_FALSE(done);
  EXPECT_TRUE(fs::exists(old() / "manifest.json"));
  // Must come before the join, which would otherwise wait for a thread that is itself waiting for
  // this lock.
  held.unlock();
  eraser.join();
  EXPECT_FALSE(fs::exists(old() / "manifest.json"));
}

class ExplorePlatform : public TestPlatform {
 public:
  using TestPlatform::TestPlatform;
  // Records the folder and does not call the base class.
  void explore(const std::string& folder) override { opened.push_back(folder); }
  std::vector<std::string> opened;
};

TEST(DataDir, ExploreOpensTheDataFolder) {
  TempDir dir;
  AppServices services;
  auto platform = std::make_shared<ExplorePlatform>((dir / "vellmarch-launcher").string());
  services.platform = platform;
  auto t = makeTestApp(dir, testConfig(), services);
  t.app->ExploreDataDir();
  // Comparing the whole list demands one call with the exact path of the preference.
  EXPECT_EQ(platform->opened, std::vector<std::string>{t.app->GetPreference().DataPath});
}

TEST(DataDirProcess, CancelledPickerAndEraseThroughTheRealLauncher) {
  TempDir dir;
  install(dir / "data", dir / "outside");
  LauncherProcess launcher(dir);
  ASSERT_TRUE(launcher.waitForUrl());
  const std::string answer = changeDataDirCancelled(launcher, "Change path");
  EXPECT_NE(answer.find(R"("result":{"isSuccess":true,"isChanged":false,"newPath":)" +
                        jsonText((dir / "data").string()) + "}"),
            std::string::npos)
      << answer;
  EXPECT_EQ(readFile(dir / "data/manifest.json"), kManifest);
  EXPECT_NE(launcher.call("ClearData").find(R"("result":null)"), std::string::npos);
  EXPECT_FALSE(fs::exists(dir / "data/manifest.json"));
  EXPECT_FALSE(fs::exists(dir / "data/game"));
  EXPECT_EQ(readFile(dir / "data/notes.txt"), "mine");
}

}  // namespace
}  // namespace vm::test
