/*
 * Pins down how JSON text maps to the launcher's records and back. The reading tests run text
 * through json::readInto in two modes: Lenient leaves a field alone when its value has the wrong
 * type, while Strict fails the whole read and leaves the record as it was. The writing tests
 * compare exact strings, because key order, escapes, and null as opposed to an empty list are all
 * part of the expected output. The last test joins both directions by writing a manifest, reading
 * it back strictly and writing it again.
 */
#include <gtest/gtest.h>

#include "launcher/app/config.h"
#include "launcher/app/preference.h"
#include "launcher/app/records.h"
#include "launcher/base/json.h"
#include "tests/support/manifest_records.h"

namespace vm {
namespace {

using test::GameAsset;
using test::GameManifest;

// Neither key is spelled as the record writes it (lang, maxDownloadSpeed), so both values arrive
// through matching without case.
TEST(JsonRead, KeysMatchWithoutCaseAndExactMatchWins) {
  Preference p;
  ASSERT_TRUE(
      json::readInto(R"({"LANG":"de_DE","MaxDownloadSpeed":5})", p, json::Mode::Lenient).ok());
  EXPECT_EQ(p.Lang, "de_DE");
  EXPECT_EQ(p.MaxDownloadSpeed, 5);
}

// A key spelled exactly as bound wins over its case variants wherever it stands; among
// variants alone the later one counts.
TEST(JsonRead, ExactKeyWinsOverCaseVariantsInAnyOrder) {
  struct Case {
    const char* text;
    uint32_t crc;
  };
  // The bound spelling is cRC. In the third row 1 therefore wins although 2 stands before it and 3
  // after it.
  const Case cases[] = {
      {R"({"name":"a","cRC":1,"CRC":2})", 1},          // exact first
      {R"({"name":"a","CRC":2,"cRC":1})", 1},          // exact last
      {R"({"name":"a","Crc":2,"cRC":1,"CRC":3})", 1},  // exact between variants
      {R"({"name":"a","cRC":1,"CRC":"x"})", 1},        // a variant beside it is not read
      {R"({"name":"a","CRC":2})", 2},                  // only a variant
      {R"({"name":"a","CRC":2,"crc":3})", 3},          // two variants: the later one
  };
  for (const auto& c : cases) {
    // Strict matters for the fourth row: the string "x" would fail the read if the variant were
    // decoded, so success shows that it is passed over.
    for (const auto mode : {json::Mode::Lenient, json::Mode::Strict}) {
      GameAsset asset;
      ASSERT_TRUE(json::readInto(c.text, asset, mode).ok()) << c.text;
      EXPECT_EQ(asset.CRC, c.crc) << c.text;
    }
  }
  // The exact key claims its field even when its value cannot be read: a readable variant
  // does not stand in for it, whichever comes first.
  for (const char* text : {R"({"cRC":"x","CRC":2})", R"({"CRC":2,"cRC":"x"})"}) {
    GameAsset asset;
    ASSERT_TRUE(json::readInto(text, asset, json::Mode::Lenient).ok()) << text;
    EXPECT_EQ(asset.CRC, 0u) << text;
    EXPECT_FALSE(json::readInto(text, asset, json::Mode::Strict).ok()) << text;
  }
  Preference q;
  ASSERT_TRUE(json::readInto(R"({"lang":"a","LANG":"b"})", q, json::Mode::Lenient).ok());
  EXPECT_EQ(q.Lang, "a");
}

TEST(JsonRead, LenientSkipsWrongTypesAndKeepsTheRest) {
  Preference p;
  // Set beforehand so that a skipped value can be told from one that resets its field.
  p.DataPath = "/keep";
  ASSERT_TRUE(json::readInto(R"({"dataPath":5,"lang":"fr_FR","enableSpeedLimit":"yes",
                                  "maxDownloadSpeed":1.5,"unknown":[1,2]})",
                             p, json::Mode::Lenient)
                  .ok());
  EXPECT_EQ(p.DataPath, "/keep");
  EXPECT_EQ(p.Lang, "fr_FR");
  EXPECT_FALSE(p.EnableSpeedLimit);
  // 1.5 is not cut down to 1: the field keeps the 1024 it was constructed with.
  EXPECT_EQ(p.MaxDownloadSpeed, 1024);
}

TEST(JsonRead, InvalidOrWrongTopLevelChangesNothing) {
  // Even Lenient refuses these. The third text holds a readable lang before its trailing word, so
  // the empty Lang below shows that nothing of a refused text reaches the record.
  for (const char* text : {"", "{", "{\"lang\":\"x\"} trailing", "[1,2]", "<html>", "\"text\""}) {
    Preference p;
    EXPECT_FALSE(json::readInto(text, p, json::Mode::Lenient).ok()) << text;
    EXPECT_EQ(p.Lang, "") << text;
  }
}

TEST(JsonRead, StrictRejectsTheWholeInput) {
  // One record serves all the bad texts, so a value leaking from any of them would still show in
  // the checks after the next.
  GameManifest m;
  // cRC holds 32 unsigned bits, so 4294967296 (2^32) is one too many. The first four rows carry a
  // readable version "1" that must not stick either: Version stays "--".
  const char* bad[] = {
      R"({"version":"1","paks":[{"name":"a","cRC":1.5}]})",
      R"({"version":"1","paks":[{"name":"a","cRC":4294967296}]})",
      R"({"version":"1","paks":[{"name":"a","cRC":-1}]})",
      R"({"version":"1","paks":[{"name":"a","sizeInBytes":"12"}]})",
      R"({"version":2})",
  };
  for (const char* text : bad) {
    EXPECT_FALSE(json::readInto(text, m, json::Mode::Strict).ok()) << text;
    EXPECT_EQ(m.Version, "--");
    EXPECT_TRUE(m.Paks.empty());
  }
  // Matching without case is no leniency, so Strict takes these keys too, and 4294967295 is the
  // largest cRC that fits.
  ASSERT_TRUE(
      json::readInto(R"({"VERSION":"7","PATHOFFSET":"p","PAKS":[{"NAME":"a","CRC":4294967295}]})",
                     m, json::Mode::Strict)
          .ok());
  EXPECT_EQ(m.Version, "7");
  ASSERT_EQ(m.Paks.size(), 1u);
  EXPECT_EQ(m.Paks[0].CRC, 4294967295u);
}

TEST(JsonRead, FirstValueOnlyIgnoresWhatFollows) {
  DynamicInformationMap doc;
  ASSERT_TRUE(json::readFirstValueInto(R"({"en_US":{"news":[]}} <garbage "unclosed)", doc,
                                       json::Mode::Strict)
                  .ok());
  ASSERT_TRUE(doc.has_value());
  // The list that was given stays [], while the three absent ones are written as null.
  EXPECT_EQ(json::write(doc),
            R"({"en_US":{"banner":null,"announcement":null,"activities":null,"news":[]}})");
  // Starts as a present but empty map, so that reading null has something to clear.
  DynamicInformationMap null = std::map<std::string, DynamicInformations>{};
  ASSERT_TRUE(json::readFirstValueInto("null", null, json::Mode::Strict).ok());
  EXPECT_EQ(json::write(null), "null");
}

TEST(JsonWrite, CompactOrderedAndEscaped) {
  Preference p{"C:\\<a>&\"b\"", "zh_CN", true, 0};
  EXPECT_EQ(
      json::write(p),
      R"({"dataPath":"C:\\\u003ca\u003e\u0026\"b\"","lang":"zh_CN","enableSpeedLimit":true,"maxDownloadSpeed":0})");
  EXPECT_EQ(json::write(std::string("bad\xff\xfe ok\n")), R"("bad\ufffd\ufffd ok\n")");
  std::map<std::string, int64_t> m{{"b", 2}, {"B", 1}, {"a", 3}};
  // The map sorts by byte value, which puts the capital B before a.
  EXPECT_EQ(json::write(m), R"({"B":1,"a":3,"b":2})");
  EXPECT_EQ(json::write(UpdateGameResult{true, ""}), R"({"isFailed":true,"data":""})");
  json::List<ChangeLogDisplayInfo> none, empty = std::vector<ChangeLogDisplayInfo>{};
  EXPECT_EQ(json::write(none), "null");
  EXPECT_EQ(json::write(empty), "[]");
}

// The literal with \xa8 is split before its b, because b is a hex digit and would be taken into
// the escape.
TEST(JsonWrite, EscapesAtEveryPositionOfARun) {
  // Escapes at the start, the end and between runs of plain text, multi-byte text kept as is.
  struct Case {
    std::string in, out;
  } cases[] = {
      {"", R"("")"},
      {"plain/path.pak", R"("plain/path.pak")"},
      {"\"a\"", R"("\"a\"")"},
      {"\x01x\x1f", R"("\u0001x\u001f")"},
      {"\xc3\xa9t\xc3\xa9\x7f", "\"\xc3\xa9t\xc3\xa9\x7f\""},
      {"a\xe2\x80\xa8"
       "b\xe2\x80\xa9",
       R"("a\u2028b\u2029")"},
      {"\xe6\xb8\xb8\xff", "\"\xe6\xb8\xb8\\ufffd\""},
      {"\t\r\n\\", R"("\t\r\n\\")"},
  };
  for (const auto& c : cases) EXPECT_EQ(json::write(c.in), c.out) << c.in;
}

TEST(JsonWrite, ReadsBackWhatItWrote) {
  GameManifest m{"1.0", "v1", {{"a/b.pak", 123, 456, 789}}};
  const std::string text = json::write(m);
  EXPECT_EQ(
      text,
      R"({"version":"1.0","pathOffset":"v1","paks":[{"name":"a/b.pak","cRC":123,"sizeInBytes":456,"fastVerify":789}]})");
  GameManifest back;
  ASSERT_TRUE(json::readInto(text, back, json::Mode::Strict).ok());
  // Comparing the two texts covers every written field at once.
  EXPECT_EQ(json::write(back), text);
}

}  // namespace
}  // namespace vm
