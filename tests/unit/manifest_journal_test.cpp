/*
 * Checks how a local manifest and the journal beside it are read as one: the manifest's entries
 * come first, then the journal's records, one JSON object to a line. The journal is either written
 * by hand, to damage it in chosen ways, or filled through ManifestJournal, which must be opened
 * before it takes records and refuses them once removed.
 */
#include "launcher/app/manifest_journal.h"

#include <gtest/gtest.h>

#include "tests/support/test_app.h"

namespace vm::test {
namespace {

constexpr const char* kManifest =
    R"({"version":"--","pathOffset":"v2","paks":[{"name":"a","cRC":1,"sizeInBytes":1,"fastVerify":5}]})";

// The two records named "a" differ in FastVerify alone, so the number is what tells them apart.
std::vector<std::string> names(const GameManifest& m) {
  std::vector<std::string> out;
  for (const auto& p : m.Paks) out.push_back(p.Name + "/" + std::to_string(p.FastVerify));
  return out;
}

TEST(ManifestJournal, ReadingTheLocalManifestFoldsWholeRecordsOnly) {
  const std::string b = R"({"name":"b","cRC":2,"sizeInBytes":2,"fastVerify":6})";
  const std::string a = R"({"name":"a","cRC":1,"sizeInBytes":1,"fastVerify":0})";
  struct Case {
    const char* what;
    // The line end is what makes a record count: the fourth case ends in complete JSON and still
    // loses it. In the last case the name ".." is refused, and the good record after it is dropped
    // too. An overruled entry stays in the list, ahead of the one that replaces it.
    std::string journal;
    std::vector<std::string> expected;
  } cases[] = {
      {"no journal", "", {"a/5"}},
      {"whole records, a later one of a name overruling",
       b + "\n" + a + "\n",
       {"a/5", "b/6", "a/0"}},
      {"a torn last record", b + "\n" + a.substr(0, 20), {"a/5", "b/6"}},
      {"a last record without its line end", b + "\n" + a, {"a/5", "b/6"}},
      {"an unreadable record ends the journal",
       b + "\n{\"name\":\"..\"}\n" + a + "\n",
       {"a/5", "b/6"}},
  };
  for (const auto& c : cases) {
    TempDir dir;
    writeFile(dir / kLocalManifestName, kManifest);
    if (!c.journal.empty()) writeFile(dir / kManifestJournalName, c.journal);
    auto m = readLocalManifest(dir.path().string());
    ASSERT_TRUE(m) << c.what;
    EXPECT_EQ(m->Version, "--") << c.what;
    EXPECT_EQ(names(*m), c.expected) << c.what;
  }
}

TEST(ManifestJournal, AJournalWithoutAReadableManifestIsNoManifest) {
  TempDir dir;
  writeFile(dir / kManifestJournalName, R"({"name":"b","cRC":2,"sizeInBytes":2,"fastVerify":6})"
                                        "\n");
  EXPECT_FALSE(readLocalManifest(dir.path().string()));
  writeFile(dir / kLocalManifestName, "{");
  EXPECT_FALSE(readLocalManifest(dir.path().string()));
}

TEST(ManifestJournal, AppendedRecordsReadBackAndRemoveEndsThem) {
  TempDir dir;
  const std::string data = dir.path().string();
  writeFile(dir / kLocalManifestName, kManifest);
  // If this line survived open(), it would end the journal as an unreadable record and hide the
  // one appended below.
  writeFile(dir / kManifestJournalName, "stale\n");
  ManifestJournal journal;
  ASSERT_TRUE(journal.open(data));  // starts empty
  ASSERT_TRUE(journal.append(GameAsset{"c/d.pak", 3, 3, 7}));
  ASSERT_TRUE(journal.sync());
  EXPECT_EQ(names(*readLocalManifest(data)), (std::vector<std::string>{"a/5", "c/d.pak/7"}));
  journal.remove(data);
  EXPECT_FALSE(journal.isOpen());
  EXPECT_FALSE(fs::exists(dir / kManifestJournalName));
  EXPECT_FALSE(journal.append(GameAsset{"e", 1, 1, 1}));
}

}  // namespace
}  // namespace vm::test
