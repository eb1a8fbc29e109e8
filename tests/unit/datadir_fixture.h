#pragma once
// A data folder with an installation in it, as the launcher leaves one, and the App that moves
// or erases it.
#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>
#include <string>

#include "tests/support/test_app.h"

namespace vm::test {

inline constexpr const char* kManifest = R"({"version":"1.0","pathOffset":"p","paks":[]})";
// A fixed, whole-second modification time well in the past, as a download leaves it. Whole,
// because some systems' libraries set a file's time to the second only.
inline const fs::file_time_type kOldTime = std::chrono::floor<std::chrono::seconds>(
    fs::file_time_type::clock::now() - std::chrono::hours(24 * 30));

inline void writeOld(const fs::path& p, std::string_view content) {
  writeFile(p, content);
  fs::last_write_time(p, kOldTime);
}

// An installation as the launcher leaves it.
inline void installPlain(const fs::path& data) {
  writeFile(data / "manifest.json", kManifest);
  writeOld(data / "game/Game.exe", "exe");
  writeOld(data / "game/paks/a.pak", std::string(70000, 'a'));
  writeOld(data / "game/paks/deep/b.pak", "b");
}

// The same, plus what a tree copy must leave behind: a hidden file and folder, an empty folder
// and a file of the player's own beside the installation; and a file outside of it.
inline void install(const fs::path& data, const fs::path& outside) {
  installPlain(data);
  writeFile(data / "game/.hidden", "h");
  markHidden(data / "game/.hidden");
  writeFile(data / "game/.cache/c", "c");
  markHidden(data / "game/.cache");
  fs::create_directories(data / "game/empty/inner");
  writeFile(outside / "keep.txt", "outside");
  writeFile(data / "notes.txt", "mine");
}

struct DataDirTest : ::testing::Test {
  TempDir dir;
  TestApp t = makeTestApp(dir);
  fs::path old() const { return t.app->GetPreference().DataPath; }
  ChangeDataDirResult pick(Result<std::string> answer) {
    t.shell->queuePickerAnswer(std::move(answer));
    return t.app->ChangeDataDir("Change path");
  }
  void expectOldIntact() {
    EXPECT_EQ(readFile(old() / "manifest.json"), kManifest);
    EXPECT_EQ(readFile(old() / "game/paks/a.pak"), std::string(70000, 'a'));
    EXPECT_EQ(readFile(old() / "game/paks/deep/b.pak"), "b");
    EXPECT_EQ(readFile(old() / "game/Game.exe"), "exe");
  }
  void expectUnchanged(const ChangeDataDirResult& r, const std::string& current, bool success) {
    EXPECT_EQ(r.IsSuccess, success);
    EXPECT_FALSE(r.IsChanged);
    EXPECT_EQ(r.NewPath, current);
    EXPECT_EQ(t.app->GetPreference().DataPath, current);
  }
};

}  // namespace vm::test
