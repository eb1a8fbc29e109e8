#include <gtest/gtest.h>
#include <simdjson.h>

#include <algorithm>
#include <ctime>

#include "content_fixtures.h"

namespace vm {
namespace {

using namespace test;

// One content server, one App whose data folder is dir/data.
struct CheckFixture {
  // The order of the members matters: data and game are built from dir, and on destruction the App
  // in t goes first, while the server and the folder it uses still exist.
  TempDir dir;
  ContentServer server;
  // Shared with the App, so a test can set its step after the App has been made.
  std::shared_ptr<FakeClock> clock = std::make_shared<FakeClock>();
  TestApp t;
  fs::path data = dir / "data";
  fs::path game = dir / "data" / "game";

  // With no bases given, the App uses the fixture's own server. A base ends in a slash and
  // "manifest.json" is put after it, which is why publish stores under /PC/.
  explicit CheckFixture(std::vector<std::string> bases = {}, bool enabled = true) {
    if (bases.empty()) bases = {server.base() + "PC/"};
    AppServices s;
    s.clock = clock;
    t = makeTestApp(dir, configWithServers(bases, enabled), s);
  }
  App& app() { return *t.app; }

  // A file installed by an earlier update: on disk and listed with its modification time.
  GameAsset install(const std::string& name, const std::string& content) {
    writeFile(game / name, content);
    // The time is read back from the disk after the write, so an unaltered entry passes the quick
    // check. Tests change the returned copy to make one rule fail at a time.
    return {name, crcOf(content), static_cast<int64_t>(content.size()), mtimeSeconds(game / name)};
  }
  // Nothing is compared with the disk here, so a manifest may list files that are gone or have
  // changed.
  void writeLocal(const std::string& version, std::vector<GameAsset> paks) {
    GameManifest m;
    m.Version = version;
    m.Paks = std::move(paks);
    writeFile(data / "manifest.json", encodeManifest(m));
  }
  // Can be called again between two checks to replace what the server offers.
  void publish(const std::string& json) { server.put("/PC/manifest.json", json); }

  std::vector<GameAsset> jobs() const { return AppTestPeer::downloadJobs(*t.app); }
  GameManifest working() const { return AppTestPeer::workingManifest(*t.app); }
  std::vector<std::string> jobNames() const {
    std::vector<std::string> names;
    for (const auto& j : jobs()) names.push_back(j.Name);
    return names;
  }
  std::vector<std::string> keptNames() const {
    std::vector<std::string> names;
    for (const auto& j : working().Paks) names.push_back(j.Name);
    return names;
  }
};

using Names = std::vector<std::string>;

TEST(CheckGameUpdate, DisabledTouchesNeitherFilesNorNetworkNorState) {
  CheckFixture f({}, /*enabled=*/false);
  f.publish(manifestJson("2", "v2", {{"a", "x"}}));
  // The job and the 77 are marks: a check that began and then gave up would have cleared them.
  AppTestPeer::setDownloadJobs(f.app(), {{"kept", 1, 1, 1}});
  AppTestPeer::setTotalUpdateSize(f.app(), 77);
  const auto r = f.app().CheckGameUpdate(true);
  // The result is an empty one, with a total of 0 although the App still holds 77, and no first
  // fetch although no local manifest exists.
  EXPECT_EQ(json::write(r),
            R"({"currentVersion":"--","error":"","isFirstFetch":false,"totalUpdateSize":0})");
  EXPECT_EQ(f.server.totalRequests(), 0);
  EXPECT_EQ(f.jobs().size(), 1u);
  EXPECT_EQ(AppTestPeer::totalUpdateSize(f.app()), 77);
  EXPECT_TRUE(f.t.logger->contains("[CheckGameUpdate]Start with fullcheck:true"));
}

TEST(CheckGameUpdate, FirstFetchListsEveryRemoteEntry) {
  CheckFixture f;
  // The sizes are 4, 2 and 0 bytes, which makes the total of 6. The empty file is still a job,
  // because it has to exist on disk.
  f.publish(manifestJson("3.1", "v31", {{"b.pak", "bbbb"}, {"dir/a.pak", "aa"}, {"c", ""}}));
  // Leftovers of an earlier download; the check must set both back to 0.
  AppTestPeer::setDownloaded(f.app(), 5);
  AppTestPeer::setDownloading(f.app(), 6);
  const auto r = f.app().CheckGameUpdate(false);
  EXPECT_EQ(r.CurrentVersion, "--");
  EXPECT_TRUE(r.IsFirstFetch);
  EXPECT_EQ(r.Error, "");
  EXPECT_EQ(r.TotalUpdateSize, 6);
  EXPECT_EQ(f.jobNames(), (Names{"b.pak", "dir/a.pak", "c"}));
  // The remote version is held apart as the next version. The working manifest takes the remote
  // path offset but keeps the local version "--", since nothing has been installed yet.
  EXPECT_EQ(AppTestPeer::nextVersion(f.app()), "3.1");
  EXPECT_EQ(f.working().PathOffset, "v31");
  EXPECT_EQ(f.working().Version, "--");
  EXPECT_EQ(AppTestPeer::downloaded(f.app()), 0);
  EXPECT_EQ(AppTestPeer::downloading(f.app()), 0);
  for (const char* n : {"b.pak", "dir/a.pak", "c"})
    EXPECT_TRUE(
        f.t.logger->contains(std::string("[CheckGameUpdate]add to downloadlist by exists: ") + n));
  EXPECT_TRUE(f.t.logger->contains("[CheckGameUpdate]local: --, remote: 3.1"));
  EXPECT_TRUE(
      f.t.logger->contains("downloadGameManifest " + f.server.base() + "PC/manifest.json OK"));
  // The check never writes the local manifest.
  EXPECT_FALSE(fs::exists(f.data / "manifest.json"));
}

// Each file but same.pak breaks one rule. The rules compare the remote entry with the local one
// first, then the local entry with the file's time and size, and in a full check the file's
// content with its CRC.
TEST(CheckGameUpdate, AppliesTheFourRulesInOrder) {
  CheckFixture f;
  auto same = f.install("same.pak", "same content");
  auto crc = f.install("crc.pak", "crc content");
  auto size = f.install("size.pak", "size content");
  auto moved = f.install("moved.pak", "moved content");
  auto missing = f.install("missing.pak", "missing content");
  auto grown = f.install("grown.pak", "grown");
  auto edited = f.install("sub/edited.pak", "edited content");
  moved.FastVerify -= 1;  // the file's time moved by one second, content unchanged
  fs::remove(f.game / "missing.pak");
  // This adds one byte, 5 to 6, and may well fall within the same second as the install. The size
  // on disk must therefore count in the quick check, not the time alone.
  writeFile(f.game / "grown.pak", "grown!");
  {
    // Same size and time, other content: only a full check sees it.
    const fs::path p = f.game / "sub/edited.pak";
    // Both texts are 14 bytes long and the old time is put back, so size and time give nothing
    // away.
    const auto modified = fs::last_write_time(p);
    writeFile(p, "EDITED content");
    fs::last_write_time(p, modified);
  }
  f.writeLocal("1.0", {same, crc, size, moved, missing, grown, edited});

  GameManifest remote;
  remote.Version = "1.1";
  remote.PathOffset = "v11";
  for (auto a : {same, crc, size, moved, missing, grown, edited}) {
    // An odd value that fits no file. Were it used, same.pak would be downloaded too.
    a.FastVerify = 999;  // a remote manifest's fastVerify is never used
    if (a.Name == "crc.pak") a.CRC ^= 1;
    if (a.Name == "size.pak") a.SizeInBytes += 1;
    remote.Paks.push_back(a);
  }
  f.publish(encodeManifest(remote));

  const auto quick = f.app().CheckGameUpdate(false);
  EXPECT_EQ(quick.CurrentVersion, "1.0");
  EXPECT_FALSE(quick.IsFirstFetch);
  // The jobs stand in the order of the remote list, whatever rule chose them.
  EXPECT_EQ(f.jobNames(), (Names{"crc.pak", "size.pak", "moved.pak", "missing.pak", "grown.pak"}));
  EXPECT_EQ(f.keptNames(), (Names{"same.pak", "sub/edited.pak"}));
  // The kept entry has the local time and not the remote 999, or the next quick check would
  // download the file.
  EXPECT_EQ(f.working().Paks[0].FastVerify, same.FastVerify);  // the local time is kept
  const auto& log = *f.t.logger;
  EXPECT_TRUE(log.contains("[CheckGameUpdate]add to downloadlist by size or crc: crc.pak"));
  EXPECT_TRUE(log.contains("[CheckGameUpdate]add to downloadlist by size or crc: size.pak"));
  EXPECT_TRUE(log.contains("[CheckGameUpdate]add to downloadlist by fast_verify: moved.pak"));
  EXPECT_TRUE(log.contains("[CheckGameUpdate]add to downloadlist by fast_verify: missing.pak"));
  EXPECT_TRUE(log.contains("[CheckGameUpdate]add to downloadlist by fast_verify: grown.pak"));
  int64_t expected = 0;
  for (const auto& j : f.jobs()) expected += j.SizeInBytes;
  // The sum is 11 + 13 + 13 + 15 + 5 = 57 bytes, taken from the remote sizes.
  EXPECT_EQ(quick.TotalUpdateSize, expected);
  // Job 1 is size.pak: 12 bytes on disk, 13 in the remote list.
  EXPECT_EQ(f.jobs()[1].SizeInBytes, size.SizeInBytes + 1);  // the remote entry
  EXPECT_EQ(readFile(f.game / "size.pak"), "size content");  // not touched

  // A second check on the same App builds the lists anew instead of adding to them. The edited
  // file moves from kept to jobs, and its 14 bytes raise the total from 57 to 71.
  const auto full = f.app().CheckGameUpdate(true);
  EXPECT_EQ(f.jobNames(), (Names{"crc.pak", "size.pak", "moved.pak", "missing.pak", "grown.pak",
                                 "sub/edited.pak"}));
  EXPECT_TRUE(log.contains("[CheckGameUpdate]add to downloadlist by full_crc: sub/edited.pak"));
  EXPECT_EQ(f.keptNames(), (Names{"same.pak"}));
  EXPECT_GT(full.TotalUpdateSize, quick.TotalUpdateSize);
}

TEST(CheckGameUpdate, DeletesFilesTheNewVersionNoLongerLists) {
  CheckFixture f;
  auto keep = f.install("keep.pak", "k");
  auto old = f.install("old/gone.pak", "g");
  auto dup1 = f.install("dup.pak", "first");
  // The copy with the wrong CRC comes first in the list. If it counted, dup.pak would become a job
  // and the total would not be 0.
  GameAsset dup0 = dup1;
  dup0.CRC ^= 7;  // of two local entries with one name the later one counts
  // The last entry is neither on disk nor in the new version, so the deletion finds no file, which
  // must not stop the check.
  f.writeLocal("1", {keep, old, dup0, dup1, {"never-existed.pak", 1, 1, 1}});
  f.publish(encodeManifest(GameManifest{"2", "v2", {keep, dup1}}));

  const auto r = f.app().CheckGameUpdate(false);
  EXPECT_EQ(r.TotalUpdateSize, 0);
  EXPECT_TRUE(f.jobs().empty());
  // The list follows the remote manifest, so the doubled local name appears once.
  EXPECT_EQ(f.keptNames(), (Names{"keep.pak", "dup.pak"}));
  EXPECT_FALSE(fs::exists(f.game / "old/gone.pak"));
  EXPECT_TRUE(fs::is_directory(f.game / "old"));  // folders stay
  EXPECT_TRUE(fs::exists(f.game / "keep.pak"));
}

TEST(CheckGameUpdate, TheOrderOfEitherManifestChangesNoDecision) {
  // Lists in name order are matched side by side, others by a map; the outcome is the same.
  struct Case {
    // Indexes into installed and published. Index 3 is d.pak locally; its published slot is an
    // empty place-holder that no remote order uses, and 4 is the new e.pak.
    std::vector<int> local, remote;  // orders of the entries below
  };
  // The four cases pair a list in name order and one in reverse on either side.
  const Case cases[] = {
      {{0, 1, 2, 3}, {0, 1, 2, 4}},
      {{0, 1, 2, 3}, {4, 2, 1, 0}},
      {{3, 2, 1, 0}, {0, 1, 2, 4}},
      {{3, 2, 1, 0}, {4, 2, 1, 0}},
  };
  for (const auto& c : cases) {
    // A new fixture for each case, because the check deletes d.pak from the disk.
    CheckFixture f;
    std::vector<GameAsset> installed = {f.install("a.pak", "a"), f.install("b/b.pak", "b"),
                                        f.install("c.pak", "c"), f.install("d.pak", "d")};
    GameAsset changed = installed[2];
    changed.CRC ^= 1;
    // The remote side: a and b as installed, c changed, d gone, e new.
    const std::vector<GameAsset> published = {
        installed[0], installed[1], changed, {}, {"e.pak", 5, 1, 0}};
    std::vector<GameAsset> local, remote;
    for (int i : c.local) local.push_back(installed[i]);
    for (int i : c.remote) remote.push_back(published[i]);
    f.writeLocal("1", local);
    f.publish(encodeManifest(GameManifest{"2", "v2", remote}));

    ASSERT_TRUE(f.app().CheckGameUpdate(false).Error.empty());
    Names jobs, kept;
    // The expected lists are split from the remote order. For {4, 2, 1, 0} the jobs are e.pak,
    // c.pak and the kept files b/b.pak, a.pak.
    for (const auto& p : remote)
      (p.Name == "c.pak" || p.Name == "e.pak" ? jobs : kept).push_back(p.Name);
    EXPECT_EQ(f.jobNames(), jobs);
    EXPECT_EQ(f.keptNames(), kept);
    EXPECT_FALSE(fs::exists(f.game / "d.pak"));
    // A changed file stays until its download; only a name absent from the remote list is deleted.
    EXPECT_TRUE(fs::exists(f.game / "c.pak"));
  }
}

TEST(CheckGameUpdate, HostileLocalOrRemoteNamesNeverReachTheDisk) {
  CheckFixture f;
  // The game folder is dir/data/game, so "../../outside.txt" leads exactly here.
  writeFile(f.dir / "outside.txt", "precious");
  // A local manifest naming a file outside the game folder is unreadable as a whole.
  writeFile(f.data / "manifest.json",
            R"({"version":"1","paks":[{"name":"../../outside.txt","cRC":0,"sizeInBytes":8}]})");
  f.publish(manifestJson("2", "v2", {{"a.pak", "a"}}));
  auto r = f.app().CheckGameUpdate(false);
  // Had the local manifest been accepted, its entry would be one the new version no longer lists,
  // and the file outside would be deleted.
  EXPECT_TRUE(r.IsFirstFetch);
  EXPECT_EQ(r.CurrentVersion, "--");
  EXPECT_EQ(readFile(f.dir / "outside.txt"), "precious");

  // A remote manifest with a ".." name counts as a failed attempt.
  f.publish(R"({"version":"3","paks":[{"name":"x/../../../outside.txt"}]})");
  r = f.app().CheckGameUpdate(false);
  EXPECT_EQ(r.Error, "Tip_Error2");
  EXPECT_TRUE(f.t.logger->contains("downloadGameManifest " + f.server.base() +
                                   "PC/manifest.json parse json"));
  EXPECT_TRUE(f.jobs().empty());
}

TEST(CheckGameUpdate, TriesFourTimesRotatingOverTheServers) {
  {  // one server, down in every way: four requests, then Tip_Error2
    CheckFixture f;
    f.server.put("/PC/manifest.json", "{}");
    f.server.fail("/PC/manifest.json", {Fault::NotFound});
    const auto r = f.app().CheckGameUpdate(false);
    // One server gets all four attempts; the number of tries does not depend on the number of
    // servers.
    EXPECT_EQ(f.server.requests("/PC/manifest.json"), 4);
    EXPECT_EQ(r.Error, "Tip_Error2");
    EXPECT_EQ(r.TotalUpdateSize, 0);
    EXPECT_TRUE(r.IsFirstFetch);
    EXPECT_TRUE(f.t.logger->contains("PC/manifest.json http code 404"));
    EXPECT_TRUE(f.t.logger->contains("[CheckGameUpdate]fetch remote manifest failed"));
    EXPECT_TRUE(f.working().Paks.empty());
  }
  {  // four servers: dead, HTML, truncated and dropped, then a good one
    ContentServer html, truncated, good;
    html.put("/PC/manifest.json", "<html>gateway</html>");
    truncated.put("/PC/manifest.json", manifestJson("9", "v9", {{"a", "a"}}));
    // The manifest itself is valid, so what fails the attempt is the broken transfer.
    truncated.fail("/PC/manifest.json", {Fault::DropMidBody});
    good.put("/PC/manifest.json", manifestJson("9", "v9", {{"a", "a"}}));
    CheckFixture f(
        {deadServer() + "PC/", html.base() + "PC/", truncated.base() + "PC/", good.base() + "PC/"});
    const auto r = f.app().CheckGameUpdate(false);
    EXPECT_EQ(r.Error, "");
    EXPECT_EQ(AppTestPeer::nextVersion(f.app()), "9");
    // One request each: a failure moves on to the next server at once, and the good one is reached
    // on the fourth and last attempt.
    EXPECT_EQ(html.totalRequests(), 1);
    EXPECT_EQ(truncated.totalRequests(), 1);
    EXPECT_EQ(good.totalRequests(), 1);
    EXPECT_TRUE(f.t.logger->contains(html.base() + "PC/manifest.json parse json"));
  }
  {  // two servers, both failing: 1, 2, 1, 2
    // Neither server has a manifest. Four attempts over two servers come to two each.
    ContentServer a, b;
    CheckFixture f({a.base() + "PC/", b.base() + "PC/"});
    EXPECT_EQ(f.app().CheckGameUpdate(false).Error, "Tip_Error2");
    EXPECT_EQ(a.totalRequests(), 2);
    EXPECT_EQ(b.totalRequests(), 2);
  }
}

TEST(CheckGameUpdate, AFailedFetchLeavesAnEmptyListAndKeepsTheNextVersion) {
  CheckFixture f;
  f.publish(manifestJson("5", "v5", {{"a", "a"}}));
  // The first check leaves one job of one byte, so the empty list below is the work of the failed
  // one.
  ASSERT_EQ(f.app().CheckGameUpdate(false).TotalUpdateSize, 1);
  f.server.fail("/PC/manifest.json", {Fault::ServerError});
  const auto r = f.app().CheckGameUpdate(false);
  EXPECT_EQ(r.Error, "Tip_Error2");
  EXPECT_TRUE(f.jobs().empty());
  EXPECT_EQ(AppTestPeer::totalUpdateSize(f.app()), 0);
  // The version comes from the last manifest that was read; the failure clears the jobs and the
  // total but not this.
  EXPECT_EQ(AppTestPeer::nextVersion(f.app()), "5");
}

TEST(CheckGameUpdate, AnOversizedLocalManifestCountsAsNone) {
  CheckFixture f;
  // Sparse, so the test costs no disk; reading stops at the cap.
  {
    const fs::path p = f.data / "manifest.json";
    writeFile(p, "{");
    // The file is one byte over the cap, so it is refused for its size before its content matters.
    fs::resize_file(p, kMaxManifestBytes + 1);
  }
  f.publish(manifestJson("1", "v1", {}));
  const auto r = f.app().CheckGameUpdate(false);
  // An oversized manifest is not an error for the caller: the check goes on as if nothing were
  // installed.
  EXPECT_TRUE(r.IsFirstFetch);
  EXPECT_EQ(r.Error, "");
}

TEST(CheckGameUpdate, AFullCheckReadingSeveralFilesAtOnceKeepsTheOrderOfListAndEvents) {
  // Files of mixed sizes, so that reads started together end out of order; every fifth one
  // changed in content only, one missing, one with another size on disk.
  CheckFixture f;
  std::vector<GameAsset> installed;
  Names changed;
  for (int i = 0; i < 40; ++i) {
    const std::string name = "d" + std::to_string(i % 3) + "/f" + std::to_string(i);
    const size_t size = i % 4 == 0 ? (size_t(1) << 20) + size_t(i) : size_t(i) * 37 + 1;
    installed.push_back(f.install(name, makeContent(size, static_cast<unsigned>(i))));
    if (i % 5 == 2) {
      const fs::path p = f.game / name;
      const auto modified = fs::last_write_time(p);
      writeFile(p, makeContent(size, static_cast<unsigned>(i) + 100));
      fs::last_write_time(p, modified);
      changed.push_back(name);
    }
  }
  fs::remove(f.game / "d1/f13");
  writeFile(f.game / "d2/f20", "grown");
  f.writeLocal("1.0", installed);
  GameManifest remote;
  remote.Version = "1.1";
  remote.Paks = installed;
  f.publish(encodeManifest(remote));
  f.clock->stepMillis = 70;

  struct Seen {
    Names jobs, kept, events, reasons;
  };
  auto run = [&](size_t workers, TaskGroup::Threads threads = TaskGroup::Threads::Start) {
    AppTestPeer::setCrcWorkers(f.app(), workers);
    AppTestPeer::setThreads(f.app(), threads);
    const size_t eventsBefore = f.t.shell->events("game-check-progress").size();
    const size_t linesBefore = f.t.logger->lines().size();
    EXPECT_EQ(f.app().CheckGameUpdate(true).Error, "");
    Seen seen{f.jobNames(), f.keptNames(), {}, {}};
    const auto events = f.t.shell->events("game-check-progress");
    for (size_t i = eventsBefore; i < events.size(); ++i) seen.events.push_back(events[i].payload);
    const auto lines = f.t.logger->lines();
    for (size_t i = linesBefore; i < lines.size(); ++i)
      if (const auto at = lines[i].find("add to downloadlist by "); at != std::string::npos)
        seen.reasons.push_back(lines[i].substr(at));
    return seen;
  };
  const Seen one = run(1);
  const Seen four = run(4);
  // No thread to be had: the check does the status queries and the reads itself.
  const Seen none = run(4, TaskGroup::Threads::Refuse);

  Names expectedJobs;
  for (const auto& a : installed)
    if (a.Name == "d1/f13" || a.Name == "d2/f20" ||
        std::find(changed.begin(), changed.end(), a.Name) != changed.end())
      expectedJobs.push_back(a.Name);
  EXPECT_EQ(one.jobs, expectedJobs);
  EXPECT_EQ(four.jobs, one.jobs);
  EXPECT_EQ(four.kept, one.kept);
  EXPECT_EQ(one.kept.size() + one.jobs.size(), installed.size());
  EXPECT_EQ(four.reasons, one.reasons);
  EXPECT_EQ(none.jobs, one.jobs);
  EXPECT_EQ(none.kept, one.kept);
  EXPECT_EQ(none.reasons, one.reasons);
  ASSERT_EQ(one.reasons.size(), expectedJobs.size());
  EXPECT_EQ(one.reasons[0], "add to downloadlist by full_crc: " + changed[0]);
  // One clock reading per entry, 70 ms apart: the first entry and every third after it.
  Names expectedEvents;
  for (int p = 1; p <= 40; p += 3)
    expectedEvents.push_back(R"({"total":40,"verified":)" + std::to_string(p) + "}");
  EXPECT_EQ(one.events, expectedEvents);
  EXPECT_EQ(four.events, expectedEvents);
  EXPECT_EQ(none.events, expectedEvents);
}

// There is no local manifest here, so progress is reported even when no file has to be read.
TEST(CheckGameUpdate, ProgressFirstEntryAlwaysThenAtMostEvery200ms) {
  CheckFixture f;
  std::vector<std::pair<std::string, std::string>> files;
  for (int i = 0; i < 10; ++i) files.push_back({"f" + std::to_string(i), "x"});
  f.publish(manifestJson("1", "v1", files));
  f.clock->stepMillis = 70;  // every look at the clock is 70 ms later
  f.app().CheckGameUpdate(false);
  std::vector<std::string> payloads;
  for (const auto& e : f.t.shell->events("game-check-progress")) payloads.push_back(e.payload);
  // After the event at entry 1, entries 2 and 3 are 70 and 140 ms later and stay silent; entry 4
  // is at 210 ms. The same step leads to 7 and 10.
  EXPECT_EQ(payloads, (Names{R"({"total":10,"verified":1})", R"({"total":10,"verified":4})",
                             R"({"total":10,"verified":7})", R"({"total":10,"verified":10})"}));
}

}  // namespace
}  // namespace vm

namespace vm {
namespace {

TEST(CheckGameUpdate, HostileSizesSaturateAndAnOversizedRemoteManifestIsRefused) {
  using namespace test;
  {
    CheckFixture f;
    f.publish(R"({"version":"2","paks":[{"name":"a","sizeInBytes":9223372036854775807},
                                        {"name":"b","sizeInBytes":9223372036854775807}]})");
    const auto r = f.app().CheckGameUpdate(false);
    // A plain 64-bit sum of the two sizes would wrap to -2; the total stops at the largest value
    // instead.
    EXPECT_EQ(r.TotalUpdateSize, INT64_MAX);
    // UpdateGame works from the total the check left. A negative one would fit any free space,
    // while the saturated one is refused before a download.
    EXPECT_EQ(f.app().UpdateGame().Data, "Tip_Error6");  // no volume has that much room
  }
  {
    // A server that never stops sending white space: the read stops at the cap.
    LoopbackServer endless;
    // White space is allowed before a JSON value, so the content gives no reason to stop and only
    // the size limit can end the read.
    endless.server().Get("/PC/manifest.json", [](const httplib::Request&, httplib::Response& res) {
      res.set_chunked_content_provider("application/json",
                                       [sent = size_t(0)](size_t, httplib::DataSink& sink) mutable {
                                         // One block of 1 MiB, built once and shared by the calls;
                                         // sent is kept by each response's own copy of the lambda.
                                         static const std::string spaces(1 << 20, ' ');
                                         // The server gives up 8 MiB past the cap, so the test
                                         // comes to an end even if the client were to read on.
                                         if (sent > kMaxManifestBytes + (8 << 20)) return false;
                                         sent += spaces.size();
                                         return sink.write(spaces.data(), spaces.size());
                                       });
    });
    endless.start();
    CheckFixture g({endless.url("/PC/")});
    const auto r = g.app().CheckGameUpdate(false);
    EXPECT_EQ(r.Error, "Tip_Error2");
    // The log line tells this refusal from other failures, since the error code is the same for a
    // manifest that cannot be fetched.
    EXPECT_TRUE(g.t.logger->contains("response body too large"));
  }
}

}  // namespace
}  // namespace vm
