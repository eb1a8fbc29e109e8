/*
 * Tests how the local manifest and the journal beside it combine into one list of entries. A
 * journal opens with a line that identifies the manifest it extends, followed by one JSON record
 * per line. readLocalManifest adds those records to the manifest's own entries if the first line
 * matches, and otherwise deletes the journal. On the writing side ManifestJournal has to be told
 * the manifest's identity through remove before open succeeds; append and sync follow.
 */
#include "launcher/manifest/journal.h"

#include <gtest/gtest.h>

#include <optional>

#include "launcher/manifest/data_folder.h"
#include "tests/support/test_app.h"

namespace vm::test {
namespace {

// Its single entry is the a/5 that leads every expected list below.
constexpr const char* kManifest =
    R"({"version":"--","pathOffset":"v2","paks":[{"name":"a","cRC":1,"sizeInBytes":1,"fastVerify":5}]})";

// Joins name and FastVerify, as in "b/6", so that one comparison shows the order, the duplicates
// and which values were read.
std::vector<std::string> names(const GameManifest& m) {
  std::vector<std::string> out;
  for (const auto& p : m.Paks) out.push_back(p.Name + "/" + std::to_string(p.FastVerify));
  return out;
}

// The first line of a journal that extends kManifest.
std::string head() {
  ManifestIdentity bytes;
  bytes.add(kManifest);
  return journalHead(bytes);
}

TEST(ManifestJournal, ReadingTheLocalManifestFoldsWholeRecordsOfItsOwnJournalOnly) {
  const std::string b = R"({"name":"b","cRC":2,"sizeInBytes":2,"fastVerify":6})";
  const std::string a = R"({"name":"a","cRC":1,"sizeInBytes":1,"fastVerify":0})";
  // Gives the right size with a CRC of 1, so that a matching size alone is not enough to accept
  // the journal.
  const std::string other = R"({"manifestCRC":1,"manifestSize":)" +
                            std::to_string(std::string_view(kManifest).size()) + "}\n";
  // A record counts only with its line end, so a complete one without it is left out like a torn
  // one. The first unreadable record stops the reading: the good record for a that follows it is
  // not taken.
  struct Case {
    const char* what;
    std::optional<std::string> journal;
    // A record that repeats a name is appended, not put in place of the first: a/5 and a/0 both
    // appear, the overruling one last.
    std::vector<std::string> expected;
    bool dropped = false;
  } cases[] = {
      {"no journal", std::nullopt, {"a/5"}},
      {"only the first line", head(), {"a/5"}},
      {"whole records, a later one of a name overruling",
       head() + b + "\n" + a + "\n",
       {"a/5", "b/6", "a/0"}},
      {"a torn last record", head() + b + "\n" + a.substr(0, 20), {"a/5", "b/6"}},
      {"a last record without its line end", head() + b + "\n" + a, {"a/5", "b/6"}},
      {"an unreadable record ends the journal",
       head() + b + "\n{\"name\":\"..\"}\n" + a + "\n",
       {"a/5", "b/6"}},
      // Lines in another layout are read as the manifest's entries would be.
      {"records with escapes, spaces and keys in other case",
       head() + R"({ "name" : "c\u0026d", "CRC":3,"sizeInBytes":3,"fastVerify":7 })" + "\n" +
           R"({"name":"e","cRC":1,"sizeInBytes":1,"fastVerify":-9})" + "\n",
       {"a/5", "c&d/7", "e/-9"}},
      {"a record of invalid UTF-8 ends the journal",
       head() + b + "\n{\"name\":\"\xff\",\"cRC\":1,\"sizeInBytes\":1,\"fastVerify\":1}\n" + a +
           "\n",
       {"a/5", "b/6"}},
      {"a first line in another layout", " " + head() + b + "\n", {"a/5", "b/6"}},
      // Journals of other manifests, and those of older launchers, which name none.
      {"one of another manifest", other + b + "\n", {"a/5"}, true},
      {"one without its first line", b + "\n" + a + "\n", {"a/5"}, true},
      {"a torn first line", head().substr(0, 10), {"a/5"}, true},
      {"an empty one", "", {"a/5"}, true},
  };
  for (const auto& c : cases) {
    TempDir dir;
    writeFile(dir / kLocalManifestName, kManifest);
    // No journal and an empty journal differ: nullopt writes no file, while "" writes one that
    // lacks its first line and is dropped.
    if (c.journal) writeFile(dir / kManifestJournalName, *c.journal);
    bool dropped = false;
    auto m = readLocalManifest(dir.path().string(), &dropped);
    ASSERT_TRUE(m) << c.what;
    EXPECT_EQ(m->Version, "--") << c.what;
    EXPECT_EQ(names(*m), c.expected) << c.what;
    EXPECT_EQ(dropped, c.dropped) << c.what;
    // A journal of another manifest goes; one of this manifest stays for the next read.
    EXPECT_EQ(fs::exists(dir / kManifestJournalName), c.journal && !c.dropped) << c.what;
  }
}

TEST(ManifestJournal, AJournalWithoutAReadableManifestIsNoManifest) {
  TempDir dir;
  const std::string journal = head() + R"({"name":"b","cRC":2,"sizeInBytes":2,"fastVerify":6})"
                                       "\n";
  writeFile(dir / kManifestJournalName, journal);
  EXPECT_FALSE(readLocalManifest(dir.path().string()));
  writeFile(dir / kLocalManifestName, "{");
  EXPECT_FALSE(readLocalManifest(dir.path().string()));
  // Without a manifest to compare it with, the journal is neither used nor deleted; it has to
  // survive both failed reads byte for byte.
  EXPECT_EQ(readFile(dir / kManifestJournalName), journal);
}

TEST(ManifestJournal, AJournalExtendsTheManifestWrittenLast) {
  TempDir dir;
  const std::string data = dir.path().string();
  ManifestJournal journal;
  EXPECT_FALSE(journal.open(data));  // no manifest written to extend
  EXPECT_FALSE(fs::exists(dir / kManifestJournalName));

  writeFile(dir / kLocalManifestName, kManifest);
  writeFile(dir / kManifestJournalName, "stale\n");
  ManifestIdentity written;
  written.add(kManifest);
  // Does two things: it deletes the stale file and notes which manifest the next journal in this
  // folder extends. That is why open fails for another folder and then succeeds for this one.
  journal.remove(data, written);
  EXPECT_FALSE(fs::exists(dir / kManifestJournalName));
  EXPECT_FALSE(journal.open((dir / "elsewhere").string()));
  ASSERT_TRUE(journal.open(data));
  ASSERT_TRUE(journal.append(ManifestEntry{"c/d.pak", 3, 3, 7}));
  ASSERT_TRUE(journal.append(ManifestEntry{"Rock & Roll/<1>.pak", 4, 4, 8}));  // written escaped
  ASSERT_TRUE(journal.sync());
  // The journal is still open here, so the records must be readable from the file after sync
  // alone.
  EXPECT_EQ(names(*readLocalManifest(data)),
            (std::vector<std::string>{"a/5", "c/d.pak/7", "Rock & Roll/<1>.pak/8"}));

  // Kept because remove deletes the file; the same records are put back below beside a changed
  // manifest.
  const std::string records = readFile(dir / kManifestJournalName);
  journal.remove(data, written);
  EXPECT_FALSE(journal.isOpen());
  // Once removed, the journal takes no more records, and a late append must not bring the file
  // back.
  EXPECT_FALSE(journal.append(ManifestEntry{"e", 1, 1, 1}));
  EXPECT_FALSE(fs::exists(dir / kManifestJournalName));

  // Beside another manifest the same journal extends nothing.
  writeFile(dir / kLocalManifestName, std::string(kManifest) + " ");
  // The added space leaves the JSON's meaning alone but changes its bytes, and the identity is
  // taken over the bytes. The journal is dropped even though this caller passes no flag to learn
  // of it.
  writeFile(dir / kManifestJournalName, records);
  EXPECT_EQ(names(*readLocalManifest(data)), std::vector<std::string>{"a/5"});
  EXPECT_FALSE(fs::exists(dir / kManifestJournalName));
}

}  // namespace
}  // namespace vm::test
