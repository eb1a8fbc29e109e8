/*
 * Checks that a manifest gives the same result whichever way it is read, and that it is written in
 * one exact form. readListing on the whole text is the reference: the compact and the strict
 * reader must agree on it, and ManifestStream and readManifestFile are held against it through
 * expectSameAsWhole. Entries are compared by encoding both sides again, so a difference in any
 * written field shows. The remaining tests cover which entry names are refused, saving through
 * GameUpdate, and the checksum of files.
 */
#include <gtest/gtest.h>

#include "content_fixtures.h"
#include "launcher/base/crc32.h"
#include "launcher/manifest/entry.h"
#include "launcher/manifest/listing.h"
#include "launcher/manifest/read.h"

namespace vm {
namespace {

using namespace test;
namespace fs = std::filesystem;

TEST(ReadManifest, ReadsKeysWithoutCaseAndDefaultsMissingOnes) {
  // Unknown keys are skipped both in the manifest and in an entry, even when they hold nested
  // values.
  auto m = readManifest(
      R"({"VERSION":"1.2","PATHOFFSET":"v12","PAKS":[{"NAME":"a/b.pak","CRC":4294967295,
          "SIZEINBYTES":7,"FASTVERIFY":-3,"extra":{"x":[1]}}],"unknown":true})");
  ASSERT_TRUE(m.ok()) << m.error().message;
  EXPECT_EQ(m->Version, "1.2");
  EXPECT_EQ(m->PathOffset, "v12");
  ASSERT_EQ(m->Paks.size(), 1u);
  EXPECT_EQ(m->Paks[0].Name, "a/b.pak");
  EXPECT_EQ(m->Paks[0].CRC, 4294967295u);
  EXPECT_EQ(m->Paks[0].SizeInBytes, 7);
  EXPECT_EQ(m->Paks[0].FastVerify, -3);

  auto bare = readManifest(R"({"paks":[]})");
  ASSERT_TRUE(bare.ok());
  EXPECT_EQ(bare->Version, "--");  // an absent version reads as "--"
  EXPECT_EQ(bare->PathOffset, "");
}

TEST(ReadManifest, AnyWrongValueMakesTheWholeManifestUnreadable) {
  // The limits are exact: 4294967296 is 2^32, one past the largest cRC, and 9223372036854775808 is
  // 2^63, one past the largest signed 64-bit size. 1e3 is a whole number but is refused for its
  // exponent. In the last row the good first entry does not save the manifest from the 5 after it.
  const char* cases[] = {
      "",
      "<html><body>502 Bad Gateway</body></html>",
      R"({"version":"1","paks":[{"name":"a","cRC":1)",  // truncated
      R"([{"name":"a"}])",
      R"({"version":1})",
      R"({"pathOffset":["v"]})",
      R"({"paks":{"name":"a"}})",
      R"({"paks":[{"name":"a","cRC":"1"}]})",
      R"({"paks":[{"name":"a","cRC":1.5}]})",
      R"({"paks":[{"name":"a","cRC":-1}]})",
      R"({"paks":[{"name":"a","cRC":4294967296}]})",
      R"({"paks":[{"name":"a","cRC":18446744073709551615}]})",
      R"({"paks":[{"name":"a","sizeInBytes":1e3}]})",
      R"({"paks":[{"name":"a","sizeInBytes":9223372036854775808}]})",
      R"({"paks":[{"name":"a","fastVerify":"12"}]})",
      R"({"paks":[{"name":7}]})",
      R"({"paks":[{"name":"ok"},5]})",
  };
  for (const char* text : cases) EXPECT_FALSE(readManifest(text).ok()) << text;
}

// Texts in the form manifests are written in, or one step off it.
std::vector<std::string> compactFormCases() {
  const std::string head = R"({"version":"1","pathOffset":"v","paks":[)";
  // Takes the numbers as text, so that a case can hold spellings no integer would produce, such as
  // 01, -0 or nothing at all.
  auto entry = [](std::string name, std::string crc, std::string size, std::string time) {
    return R"({"name":")" + name + R"(","cRC":)" + crc + R"(,"sizeInBytes":)" + size +
           R"(,"fastVerify":)" + time + "}";
  };
  // The second row must stay second: the test below picks it by index to prove that the compact
  // reader was used.
  return {
      R"({"version":"1","pathOffset":"v","paks":[]})",
      head + entry("a/b.pak", "0", "0", "0") + "," + entry("c", "4294967295", "-5", "12") + "]}",
      head + entry("a", "4294967296", "1", "1") + "]}",
      head + entry("a", "-1", "1", "1") + "]}",
      head + entry("a", "01", "1", "1") + "]}",
      head + entry("a", "1", "-0", "1") + "]}",
      head + entry("a", "1", "1.0", "1") + "]}",
      head + entry("a", "1", "1e3", "1") + "]}",
      head + entry("a", "1", "999999999999999999", "-999999999999999999") + "]}",
      head + entry("a", "1", "9223372036854775807", "-9223372036854775808") + "]}",
      head + entry("a", "1", "9223372036854775808", "1") + "]}",
      head + entry("a", "1", "1", "") + "]}",
      head + entry(R"(a\/b)", "1", "1", "1") + "]}",
      head + entry(R"(a\\b)", "1", "1", "1") + "]}",
      head + entry("../x", "1", "1", "1") + "]}",
      head + entry("a\x01", "1", "1", "1") + "]}",
      head + entry("\xc3\xa9.pak", "1", "1", "1") + "]}",
      head + entry("\xff.pak", "1", "1", "1") + "]}",
      head + entry("a", "1", "1", "1") + "]}\n",
      head + entry("a", "1", "1", "1") + "]}x",
      head + entry("a", "1", "1", "1") + "]",
      head + entry("a", "1", "1", "1") + ",]}",
      head + entry("a", "1", "1", "1") + entry("b", "1", "1", "1") + "]}",
  };
}

TEST(ReadManifest, TheCompactFormReadsAsAnyOtherLayoutOfTheSameText) {
  // The same text with a space after its first brace is read by the strict reader. Both must
  // agree on every case.
  for (const std::string& text : compactFormCases()) {
    // Swaps the first byte for a brace and a space, so every case has to begin with a brace;
    // otherwise the two texts would no longer say the same.
    const std::string general = "{ " + text.substr(1);
    const auto compact = readListing(text);
    const auto other = readListing(general);
    ASSERT_EQ(compact.ok(), other.ok()) << text;
    // Both readers refused the text, which leaves no entries to compare.
    if (!other.ok()) continue;
    EXPECT_EQ(other->Path, ReadPath::Strict) << text;
    EXPECT_EQ(encodeManifest(toManifest(*compact)), encodeManifest(toManifest(*other))) << text;
  }
  // Without this check the agreement above would also hold if every text went to the strict
  // reader.
  EXPECT_EQ(readListing(compactFormCases()[1])->Path, ReadPath::Compact);
}

// The text fed to a stream in pieces of `step` bytes, or cut once at `cut` when step is 0.
Result<ManifestListing> streamed(std::string_view text, size_t step, size_t cut = 0) {
  // The stream is told the length of the whole text before the first piece.
  ManifestStream stream(text.size());
  const auto feed = [&](std::string_view piece) {
    auto r = stream.feed(piece);
    // feed is expected to succeed even on malformed text; the verdict comes from finish.
    EXPECT_TRUE(r.ok());
  };
  // A cut at 0 or at the end makes one of the two pieces empty, which feed must accept as well.
  if (step == 0) {
    feed(text.substr(0, cut));
    feed(text.substr(cut));
  } else {
    // The last piece may be shorter than step, since substr stops at the end. An empty text is
    // never fed at all, so finish has to cope with that.
    for (size_t at = 0; at < text.size(); at += step) feed(text.substr(at, step));
  }
  return stream.finish();
}

// The same outcome as reading the whole text: the entries, or the error.
void expectSameAsWhole(const std::string& text, const Result<ManifestListing>& got,
                       const std::string& how) {
  const auto whole = readListing(text);
  // Only the first 200 bytes are shown, because some of the texts are more than a megabyte long.
  ASSERT_EQ(got.ok(), whole.ok()) << how << ": " << text.substr(0, 200);
  if (!whole.ok()) {
    // The message has to match too, so reading in pieces may not report a different reason than
    // reading the whole.
    EXPECT_EQ(got.error().message, whole.error().message) << how;
    return;
  }
  EXPECT_EQ(encodeManifest(toManifest(*got)), encodeManifest(toManifest(*whole))) << how;
}

TEST(ManifestStream, ReadsAnyTextInAnyPiecesAsTheWholeTextReads) {
  std::vector<std::string> texts = compactFormCases();
  for (const char* text : {"", "null", "{}", R"({"paks":[{"name":"a"}]})", "[]", "{\"version\":"})
    texts.emplace_back(text);
  for (const std::string& text : texts) {
    // Runs up to and including the full length, so the cut falls at every byte: inside keys,
    // numbers, escapes and multi-byte characters.
    for (size_t cut = 0; cut <= text.size(); ++cut)
      expectSameAsWhole(text, streamed(text, 0, cut), "cut at " + std::to_string(cut));
    for (size_t step : {1, 3, 64})
      expectSameAsWhole(text, streamed(text, step), "pieces of " + std::to_string(step));
  }
}

TEST(ManifestStream, ALongTextThatLeavesTheFormLateIsReadWhole) {
  // Thousands of entries read as they arrive, then a last byte that only the full reader takes
  // (or refuses): the text read so far must be made again exactly.
  GameManifest m{"7", "v7", {}};
  // The values vary in sign and width. The CRC product wraps at 2^32, so i = 2 gives 1013904226.
  // Every seventh size is zero or negative, and even entries get a FastVerify that soon passes 32
  // bits: i = 2 gives 17179869184.
  for (int i = 0; i < 5000; ++i)
    m.Paks.push_back({"Game/Paks/f" + std::to_string(i) + ".pak", uint32_t(i) * 2654435761u,
                      i % 7 == 0 ? -i : i * 1000, i % 2 ? -1 : int64_t(i) << 33});
  const std::string text = encodeManifest(m);
  // Blanks after the closing brace are still valid JSON, while x, a comma and a second brace are
  // not. The difference shows only after all 5000 entries have been read.
  const std::string tails[] = {"", " \n\t", "x", ",", "}"};
  for (const std::string& tail : tails) {
    std::string spelled = text + tail;
    for (size_t step : {size_t(1000), size_t(16384)})
      expectSameAsWhole(spelled, streamed(spelled, step), "tail '" + tail + "'");
  }
  // A name with an escape near the end, one with invalid UTF-8, and one too long to be carried
  // from piece to piece.
  for (const std::string& name :
       {std::string(R"(x\u0041.pak)"), std::string("x\xff.pak"), std::string(3 << 19, 'n')}) {
    std::string spelled = text;
    // Two bytes before the end lies between the last entry and the closing "]}", so the leading
    // comma carries on the list.
    spelled.insert(spelled.size() - 2,
                   R"(,{"name":")" + name + R"(","cRC":1,"sizeInBytes":2,"fastVerify":3})");
    const auto got = streamed(spelled, 4096);
    expectSameAsWhole(spelled, got, name);
    // Whether the name is accepted is settled by the comparison above. If it is, the count must be
    // the 5000 entries plus this one, with none lost or read twice when the stream starts over.
    if (got.ok()) {
      EXPECT_EQ(got->Paks.size(), 5001u);
    }
  }
}

TEST(ReadManifestFile, ReadsAFileAsItsTextReadsAndReportsAMissingOne) {
  TempDir dir;
  GameManifest m{"3", "v3", {}};
  // Makes a file of over a megabyte.
  for (int i = 0; i < 20000; ++i) m.Paks.push_back({"p/" + std::to_string(i), 1, 2, 3});
  const std::string text = encodeManifest(m);
  test::writeFile(dir / "manifest.json", text);
  const auto read = readManifestFile((dir / "manifest.json").string());
  expectSameAsWhole(text, read, "file");
  // A missing file is an error, not an empty manifest.
  EXPECT_FALSE(readManifestFile((dir / "absent.json").string()).ok());
}

TEST(ReadManifest, RefusesNamesThatLeaveTheGameFolder) {
  // As they stand inside the JSON string (so "\\" is one backslash).
  const char* bad[] = {
      "",
      "/etc/passwd",
      R"(\\\\server\\share\\x)",
      R"(\\x)",
      R"(C:\\x)",
      "c:x",
      "C:",
      "..",
      "../x",
      "a/../../x",
      R"(a\\..\\x)",
      "a/..",
      "a//b",
      "a/",
      R"(a\\\\b)",
      "./a",
      "a/./b",
      R"(a\u0000b)",
      R"(a\nb.pak)",
  };
  for (const char* name : bad) {
    // The bad name follows a good entry, so the test also shows that one refused name fails the
    // whole manifest.
    const std::string text =
        std::string(R"({"paks":[{"name":"ok.pak"},{"name":")") + name + R"("}]})";
    EXPECT_FALSE(readManifest(text).ok()) << text;
  }
  // Slash and backslash both separate parts, and only a whole part of "." or ".." is refused. That
  // is why "..a", "a.." and ".hidden" pass.
  const char* good[] = {
      "a.pak",       "Content/Paks/x.pak", R"(Content\\Paks\\x.pak)", "..a", "a..",
      "a b/c d.pak", "x/.hidden"};
  for (const char* name : good) {
    const std::string text = std::string(R"({"paks":[{"name":")") + name + R"("}]})";
    EXPECT_TRUE(readManifest(text).ok()) << text;
  }
  // Here the C++ literal holds single backslashes, as a name does once its JSON is decoded; they
  // come out as forward slashes.
  EXPECT_EQ(entryRelativePath("Content\\Paks\\x.pak"), "Content/Paks/x.pak");
}

TEST(EncodeManifest, CompactWithEveryKeyInOrder) {
  GameManifest m;
  m.Version = "1.0<&>";
  m.Paks.push_back({"a/b.pak", 4294967295u, 12, 1700000000});
  EXPECT_EQ(encodeManifest(m),
            R"({"version":"1.0\u003c\u0026\u003e","pathOffset":"","paks":[{"name":"a/b.pak",)"
            R"("cRC":4294967295,"sizeInBytes":12,"fastVerify":1700000000}]})");
  // Empty fields are written out rather than left off, so a default manifest still has all three
  // keys.
  EXPECT_EQ(encodeManifest(GameManifest{}), R"({"version":"--","pathOffset":"","paks":[]})");
  // What is written reads back the same.
  auto back = readManifest(encodeManifest(m));
  ASSERT_TRUE(back.ok());
  EXPECT_EQ(back->Version, m.Version);
  EXPECT_EQ(back->Paks[0].CRC, 4294967295u);
}

TEST(SaveManifest, ReplacesTheFileWholeAndSetsTheVersionOnRequest) {
  TempDir dir;
  auto t = test::makeTestApp(dir);
  ASSERT_TRUE(t.app);
  const fs::path file = dir / "data" / "manifest.json";
  test::writeFile(file, "old content that is longer than the new manifest ...................");
  GameManifest working;
  working.PathOffset = "v2";
  working.Paks.push_back({"x.pak", 1, 2, 3});
  // The new version is handed over apart from the manifest, whose own Version is still "--".
  AppTestPeer::setWorkingManifest(*t.app, working, "2.0");
  GameUpdate& update = AppTestPeer::gameUpdate(*t.app);

  // With false the entries are saved but the version stays "--", so the file does not yet claim to
  // be 2.0.
  ASSERT_TRUE(update.saveManifest(false));
  EXPECT_EQ(test::readFile(file),
            R"({"version":"--","pathOffset":"v2","paks":[{"name":"x.pak","cRC":1,)"
            R"("sizeInBytes":2,"fastVerify":3}]})");
  // With true the same entries are saved under the new version, and the app's own contentVersion
  // has to follow the file.
  ASSERT_TRUE(update.saveManifest(true));
  EXPECT_EQ(t.app->contentVersion(), "2.0");
  EXPECT_EQ(readManifest(test::readFile(file))->Version, "2.0");
  // Nothing but the manifest is left beside it (the temporary file was renamed into place).
  std::vector<std::string> names;
  for (const auto& e : fs::directory_iterator(dir / "data"))
    names.push_back(e.path().filename().string());
  EXPECT_EQ(names, std::vector<std::string>{"manifest.json"});
}

TEST(Crc32OfFile, StreamsWholeFilesAndReportsErrors) {
  TempDir dir;
  test::writeFile(dir / "check", "123456789");
  // This is the well-known check result of CRC-32 over these nine digits, so it pins the
  // polynomial and the bit order, not just agreement with the test's own helper.
  EXPECT_EQ(*crc32OfFile((dir / "check").string()), 0xCBF43926u);
  test::writeFile(dir / "empty", "");
  EXPECT_EQ(*crc32OfFile((dir / "empty").string()), 0u);
  // Larger than one read buffer, and not a multiple of it.
  const std::string big = test::makeContent((3 << 20) + 17, 1);
  test::writeFile(dir / "big", big);
  // The helper computes its sum from the string in memory, so a chunk lost or repeated while
  // reading the file would show here.
  EXPECT_EQ(*crc32OfFile((dir / "big").string()), test::crcOf(big));
  EXPECT_FALSE(crc32OfFile((dir / "missing").string()).ok());
  EXPECT_FALSE(crc32OfFile(dir.str()).ok());  // a folder cannot be read as a file
}

}  // namespace
}  // namespace vm
