#include <gtest/gtest.h>

#include <algorithm>
#include <future>

#include "update_fixture.h"

namespace vm {
namespace {

using namespace test;

TEST(UpdateGame, DownloadsVerifiesAndRecordsEveryFile) {
  UpdateFixture f({{"a.pak", makeContent(kBlock * 2, 1)},  // ends with an empty read
                   {"Content/Paks/b.pak", makeContent(kBlock * 3 + 5, 2)},
                   {"empty.pak", ""}});
  f.check();
  const auto r = f.app().UpdateGame();
  EXPECT_EQ(json::write(r), R"({"isFailed":false,"data":"2.0"})");
  for (const auto& [name, content] : f.files) EXPECT_EQ(readFile(f.game / name), content) << name;
  const auto m = f.localManifest();
  EXPECT_EQ(m.Version, "2.0");
  EXPECT_EQ(m.PathOffset, "v2");
  ASSERT_EQ(m.Paks.size(), 3u);
  for (const auto& p : m.Paks) EXPECT_EQ(p.FastVerify, mtimeSeconds(f.game / p.Name)) << p.Name;
  EXPECT_TRUE(AppTestPeer::downloadJobs(f.app()).empty());
  EXPECT_EQ(AppTestPeer::downloaded(f.app()), int64_t(kBlock * 5 + 5));
  EXPECT_EQ(f.app().contentVersion(), "2.0");
  const std::string target = (f.game / "a.pak").string();
  EXPECT_TRUE(f.t.logger->contains("download " + target + " OK"));

  // The next check finds nothing to do.
  const auto again = f.app().CheckGameUpdate(false);
  EXPECT_EQ(again.TotalUpdateSize, 0);
  EXPECT_EQ(again.CurrentVersion, "2.0");
}

TEST(UpdateGame, AnEmptyListWritesTheNewVersionWithoutARequest) {
  UpdateFixture f({});
  f.check();
  const int before = f.server(0).totalRequests();
  const auto r = f.app().UpdateGame();
  EXPECT_FALSE(r.IsFailed);
  EXPECT_EQ(r.Data, "2.0");
  EXPECT_EQ(f.server(0).totalRequests(), before);
  EXPECT_EQ(readFile(f.dir / "data" / "manifest.json"),
            R"({"version":"2.0","pathOffset":"v2","paks":[]})");
}

TEST(UpdateGame, RefusesToStartWithoutRoom) {
  const std::string content = makeContent(1000, 3);
  struct Case {
    std::optional<uint64_t> free;
    bool fail;
    const char* expected;
  } cases[] = {
      {1000 + 2097152, false, "2.0"},  // exactly enough passes
      {1000 + 2097151, false, "Tip_Error6"},
      {std::nullopt, true, "Tip_Error5"},
  };
  for (const auto& c : cases) {
    UpdateFixture f({{"a.pak", content}});
    f.check();
    f.platform->freeBytes = c.free;
    f.platform->failFreeSpace = c.fail;
    const auto r = f.app().UpdateGame();
    EXPECT_EQ(r.Data, c.expected);
    EXPECT_EQ(r.IsFailed, std::string(c.expected) != "2.0");
    EXPECT_EQ(f.requests(0, "a.pak"), r.IsFailed ? 0 : 1);
  }
  {  // only what is left counts: bytes already verified are not asked for again
    UpdateFixture f({{"a.pak", content}});
    f.check();
    AppTestPeer::setDownloaded(f.app(), 600);
    f.platform->freeBytes = 400 + 2097152;
    EXPECT_FALSE(f.app().UpdateGame().IsFailed);
  }
}

TEST(UpdateGame, NoGameFileIsOpenedBeforeTheProtectionServiceIsStopped) {
  UpdateFixture f({{"a.pak", makeContent(1000, 4)}});
  f.check();
  bool openedBeside = true;
  f.platform->beforeRun = [&] {
    // Long enough for a download beside the stop to have created its file.
    std::this_thread::sleep_for(std::chrono::milliseconds(300));
    openedBeside = fs::exists(f.game / "a.pak");
  };
  EXPECT_FALSE(f.app().UpdateGame().IsFailed);
  EXPECT_FALSE(openedBeside);
  EXPECT_EQ(readFile(f.game / "a.pak"), f.files[0].second);
}

TEST(UpdateGame, MovesToTheNextServerAndStaysThere) {
  UpdateFixture f({{"a", makeContent(500, 1)}, {"b", makeContent(600, 2)}, {"c", "c"}},
                  {true, false, false, false});
  f.check();  // the manifest comes from the second server
  f.server(1).fail("/PC/v2/b", {Fault::WrongBytes, Fault::None});
  const auto r = f.app().UpdateGame();
  EXPECT_FALSE(r.IsFailed) << r.Data;
  EXPECT_EQ(f.requests(1, "a"), 1);
  EXPECT_EQ(f.requests(1, "b"), 1);  // wrong bytes there: on to the third server
  EXPECT_EQ(f.requests(2, "b"), 1);
  EXPECT_EQ(f.requests(2, "c"), 1);  // a verified file keeps its server
  EXPECT_EQ(f.requests(3, "c"), 0);
  EXPECT_EQ(f.requests(1, "c"), 0);
  EXPECT_EQ(readFile(f.game / "b"), f.files[1].second);
}

TEST(UpdateGame, TheFourthFailureDecidesTheCode) {
  using F = Fault;
  struct Case {
    std::vector<Fault> faults;  // one per try, the servers rotating
    const char* expected;
  } cases[] = {
      {{F::WrongBytes, F::WrongBytes, F::WrongBytes, F::WrongBytes}, "Tip_BadData"},
      {{F::StallMidBlock, F::StallMidBlock, F::StallMidBlock, F::WrongBytes}, "Tip_BadData"},
      {{F::WrongBytes, F::WrongBytes, F::WrongBytes, F::StallMidBlock}, "Tip_Error3"},
      {{F::NotFound, F::ServerError, F::DropMidBody, F::NotFound}, "Tip_Error3"},
      // A body past the entry's size is data of another file, however it arrived.
      {{F::NotFound, F::ServerError, F::DropMidBody, F::LongerBody}, "Tip_BadData"},
      {{F::LongerBody, F::EndlessBody, F::LongerBody, F::DropMidBody}, "Tip_Error3"},
  };
  const std::string content = makeContent(kBlock * 2 + 9, 4);
  std::string wrong = content;
  for (auto& c : wrong) c = static_cast<char>(c ^ 0x5a);
  for (const auto& c : cases) {
    UpdateFixture f({{"ok.pak", "fine"}, {"bad.pak", content}}, {false, false, false, false});
    f.check();
    // "ok.pak" verifies on server 0, so try k of "bad.pak" meets c.faults[k] on server k.
    for (size_t i = 0; i < 4; ++i) f.server(i).fail("/PC/v2/bad.pak", {c.faults[i]});
    const auto r = f.app().UpdateGame();
    EXPECT_TRUE(r.IsFailed);
    EXPECT_EQ(r.Data, c.expected);
    for (size_t i = 0; i < 4; ++i) EXPECT_EQ(f.requests(i, "bad.pak"), 1) << i;
    // The verified file is kept; the failed one leads the remaining list.
    const auto jobs = AppTestPeer::downloadJobs(f.app());
    ASSERT_EQ(jobs.size(), 1u);
    EXPECT_EQ(jobs[0].Name, "bad.pak");
    const auto m = f.localManifest();
    EXPECT_EQ(m.Version, "--");
    ASSERT_EQ(m.Paks.size(), 1u);
    EXPECT_EQ(m.Paks[0].Name, "ok.pak");
    // Each transferred try with the wrong bytes says which checksum it met beside its "OK".
    const std::string path = f.target("bad.pak");
    const std::string mismatch = "UpdateGame crc " + path + " expected " +
                                 std::to_string(crcOf(content)) + " actual " +
                                 std::to_string(crcOf(wrong));
    const auto lines = f.t.logger->lines();
    const auto count = [&](const std::string& tail) {
      return std::count_if(lines.begin(), lines.end(),
                           [&](const std::string& l) { return l.ends_with(tail); });
    };
    const auto wrongTries = std::count(c.faults.begin(), c.faults.end(), F::WrongBytes);
    EXPECT_EQ(count(mismatch), wrongTries) << c.expected;
    EXPECT_EQ(count("download " + path + " OK"), wrongTries) << c.expected;
  }
}

TEST(UpdateGame, LogsEachKindOfFailedTry) {
  UpdateFixture f({{"x.pak", makeContent(kBlock + 1, 5)}}, {false, false, true, false});
  f.check();
  f.server(0).fail("/PC/v2/x.pak", {Fault::NotFound});
  f.server(1).fail("/PC/v2/x.pak", {Fault::StallMidBlock});
  f.server(3).fail("/PC/v2/x.pak", {Fault::DropMidBody});
  EXPECT_EQ(f.app().UpdateGame().Data, "Tip_Error3");
  const std::string path = (f.game / "x.pak").string();
  const auto& log = *f.t.logger;
  EXPECT_TRUE(log.contains("download " + f.bases[0] + "v2/x.pak Bad HTTP CODE 404"));
  EXPECT_TRUE(log.contains("download " + path + " timeout"));
  EXPECT_TRUE(log.contains("download " + f.bases[2] + "v2/x.pak "));  // connection refused
  int tries = 0;
  for (const auto& line : log.lines())
    if (line.starts_with("download ") && line.find("x.pak") != std::string::npos &&
        !line.ends_with(" OK"))
      ++tries;
  EXPECT_EQ(tries, 4);
}

TEST(UpdateGame, ATimedOutTryNeverWritesIntoTheNextTrysFile) {
  const std::string content = makeContent(kBlock * 4, 6);
  UpdateFixture f({{"x.pak", content}}, {false, false});
  f.check();
  f.server(0).stall = std::chrono::milliseconds(700);
  f.server(0).fail("/PC/v2/x.pak", {Fault::StallMidBlock});
  const auto r = f.app().UpdateGame();
  EXPECT_FALSE(r.IsFailed) << r.Data;
  // The stalled server sends junk once the stall ends; wait past that and look again.
  std::this_thread::sleep_for(std::chrono::milliseconds(1200));
  EXPECT_EQ(readFile(f.game / "x.pak"), content);
  EXPECT_EQ(f.requests(1, "x.pak"), 1);
}

TEST(UpdateGame, ABodyLongerThanTheEntryIsBadDataCutAtItsSize) {
  const std::string content = makeContent(kBlock + 100, 21);
  struct Case {
    std::vector<Fault> faults;  // one per try; the last repeats
    const char* expected;
  } cases[] = {
      {{Fault::EndlessBody}, "Tip_BadData"},
      {{Fault::LongerBody}, "Tip_BadData"},
      {{Fault::EndlessBody, Fault::None}, "2.0"},
  };
  for (const auto& c : cases) {
    UpdateFixture f({{"x.pak", content}});
    f.check();
    f.fail("x.pak", c.faults);
    const auto r = f.app().UpdateGame();
    EXPECT_EQ(r.Data, c.expected);
    const fs::path target = f.game / "x.pak";
    // The last try's file holds no byte past the entry's size.
    EXPECT_LE(fs::file_size(target), content.size());
    if (!r.IsFailed) {
      EXPECT_EQ(readFile(target), content);
    }
    EXPECT_EQ(f.requests(0, "x.pak"), r.IsFailed ? 4 : 2);
    EXPECT_TRUE(f.t.logger->contains("download " + target.string() + " body longer than " +
                                     std::to_string(content.size()) + " bytes"));
  }
}

TEST(UpdateGame, EachFileReachesTheDiskBeforeTheManifestNamesIt) {
  Files files;
  for (unsigned i = 0; i < 40; ++i) files.push_back({"f" + std::to_string(i), makeContent(i, i)});
  files.push_back({"big/last.pak", makeContent(kBlock * 3 + 1, 99)});
  UpdateFixture f(files);
  f.check();
  ASSERT_FALSE(f.app().UpdateGame().IsFailed);
  const auto flushes = f.platform->flushes();
  const auto m = f.localManifest();
  ASSERT_EQ(m.Paks.size(), files.size());
  for (const auto& p : m.Paks) {
    const std::string path = f.target(p.Name);
    const auto first = std::find_if(flushes.begin(), flushes.end(),
                                    [&](const auto& flush) { return flush.path == path; });
    ASSERT_NE(first, flushes.end()) << p.Name << " was never flushed";
    EXPECT_FALSE(first->recordedBefore) << p.Name << " was recorded before it was flushed";
  }
}

TEST(UpdateGame, EveryManifestItWritesIsReadByTheCompactScan) {
  // The manifests written while files arrive and the final one: text of any other form would
  // send every read of them to the slower strict reader.
  Files files;
  for (unsigned i = 0; i < 30; ++i)
    files.push_back({"Game/Paks/f " + std::to_string(i) + "\xc3\xa9.pak", makeContent(i, i)});
  UpdateFixture f(files);
  f.check();
  ASSERT_FALSE(f.app().UpdateGame().IsFailed);
  const auto flushes = f.platform->flushes();
  ASSERT_FALSE(flushes.empty());
  for (const auto& flush : flushes) EXPECT_EQ(flush.manifestRead, ReadPath::Compact) << flush.path;
  const auto final = readManifestFile(path::toUtf8(f.dir / "data" / "manifest.json"));
  ASSERT_TRUE(final.ok());
  EXPECT_EQ(final->Version, "2.0");
  EXPECT_EQ(final->Path, ReadPath::Compact);
}

TEST(UpdateGame, EachFileIsFlushedOnceThroughTheHandleThatWroteIt) {
  // More files than may wait for their flush at once, so the download also waits for the writer.
  Files files;
  for (unsigned i = 0; i < 300; ++i)
    files.push_back({"d" + std::to_string(i % 7) + "/f" + std::to_string(i), makeContent(i, i)});
  UpdateFixture f(files);
  f.check();
  ASSERT_FALSE(f.app().UpdateGame().IsFailed);
  const auto flushes = f.platform->flushes();
  ASSERT_EQ(flushes.size(), files.size());
  for (const auto& [name, content] : files) {
    const std::string path = f.target(name);
    const auto n = std::count_if(flushes.begin(), flushes.end(),
                                 [&](const auto& flush) { return flush.path == path; });
    EXPECT_EQ(n, 1) << name;
  }
  for (const auto& flush : flushes) {
    EXPECT_TRUE(flush.handleIsThePathsFile) << flush.path;
    EXPECT_EQ(flush.handleSize, fs::file_size(flush.path)) << flush.path;
  }
  EXPECT_EQ(f.localManifest().Paks.size(), files.size());
}

TEST(UpdateGame, AKilledUpdateResumesWithoutFetchingAVerifiedFileAgain) {
  // What a kill leaves on disk is taken while the last file stalls: the files verified so far,
  // manifest.json and the journal beside it. A new App on that copy goes on from there.
  Files files{{"a", "first"},
              {"dir/b", makeContent(kBlock + 5, 16)},
              {"c", "third"},
              {"last", makeContent(kBlock * 2, 17)}};
  UpdateFixture before(files);
  before.check();
  AppTestPeer::setBlockTimeout(before.app(), std::chrono::seconds(5));
  before.server(0).stall = std::chrono::milliseconds(1500);
  before.fail("last", {Fault::StallMidBlock, Fault::None});
  auto running = std::async(std::launch::async, [&] { return before.app().UpdateGame(); });
  const fs::path data = before.dir / "data";
  bool recorded = false;
  for (int i = 0; i < 100 && !recorded; ++i) {
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
    auto m = readLocalManifest(data.string());
    recorded = m && m->Paks.size() == 3;
  }
  ASSERT_TRUE(recorded);
  UpdateFixture after(files);
  fs::remove_all(after.dir / "data");
  fs::copy(data, after.dir / "data", fs::copy_options::recursive);
  for (const auto& e : fs::recursive_directory_iterator(data))  // as the kill left them
    if (e.is_regular_file())
      fs::last_write_time(after.dir / "data" / fs::relative(e.path(), data), e.last_write_time());
  running.get();
  // The whole manifest is not rewritten per file: the journal alone names the verified ones.
  EXPECT_TRUE(readManifest(readFile(after.dir / "data" / "manifest.json"))->Paks.empty());

  const auto checked = after.app().CheckGameUpdate(false);
  EXPECT_EQ(checked.TotalUpdateSize, static_cast<int64_t>(kBlock * 2));
  ASSERT_FALSE(after.app().UpdateGame().IsFailed);
  for (const auto& [name, content] : files) {
    EXPECT_EQ(after.requests(0, name), name == "last" ? 1 : 0) << name;
    EXPECT_EQ(readFile(after.game / name), content) << name;
  }
  // The end of the update writes the whole manifest and ends the journal.
  EXPECT_EQ(after.localManifest().Paks.size(), files.size());
  EXPECT_EQ(after.localManifest().Version, "2.0");
  EXPECT_FALSE(fs::exists(after.dir / "data" / "manifest.journal"));
}

TEST(UpdateGame, AFileThatCannotBeFlushedIsNotRecorded) {
  UpdateFixture f(Files{{"a", "first"}, {"b", "second"}, {"c", "third"}});
  f.check();
  const std::string b = (f.game / "b").string();
  f.platform->failFlushOf = b;
  ASSERT_FALSE(f.app().UpdateGame().IsFailed);
  const auto m = f.localManifest();
  ASSERT_EQ(m.Paks.size(), 2u);
  EXPECT_EQ(m.Paks[0].Name, "a");
  EXPECT_EQ(m.Paks[1].Name, "c");
  EXPECT_TRUE(f.t.logger->contains("UpdateGame flush " + b + ": flush: Input/output error"));
  // The next check fetches it again.
  EXPECT_EQ(f.app().CheckGameUpdate(false).TotalUpdateSize, 6);
}

TEST(UpdateGame, WithoutACompletedCheckTheStoredManifestStays) {
  const std::string stored = manifestJson("1.0", "v1", {{"old.pak", "old"}});
  enum class Before { Nothing, FailedCheck, CheckThenErase };
  for (const Before before : {Before::Nothing, Before::FailedCheck, Before::CheckThenErase}) {
    SCOPED_TRACE(static_cast<int>(before));
    UpdateFixture f(Files{{"x.pak", "new"}}, {before == Before::FailedCheck});
    const fs::path manifest = f.dir / "data" / "manifest.json";
    writeFile(manifest, stored);
    if (before == Before::FailedCheck) {
      ASSERT_EQ(f.app().CheckGameUpdate(false).Error, "Tip_Error2");
    }
    if (before == Before::CheckThenErase) {
      f.check();
      f.app().ClearData();
    }
    const auto r = f.app().UpdateGame();
    // Nothing to do: the answer names the installed version and the page goes on from there.
    EXPECT_FALSE(r.IsFailed);
    EXPECT_EQ(r.Data, before == Before::CheckThenErase ? "--" : "1.0");
    if (before == Before::CheckThenErase) {
      EXPECT_FALSE(fs::exists(manifest));
    } else {
      EXPECT_EQ(readFile(manifest), stored);
    }
    EXPECT_EQ(f.requests(0, "x.pak"), 0);
    EXPECT_TRUE(
        f.t.logger->contains("UpdateGame no completed check for " + (f.dir / "data").string()));
  }
  {  // a move takes the checked installation along: the update goes on in the new folder
    UpdateFixture f(Files{{"x.pak", "new"}});
    f.check();
    const fs::path moved = f.dir / "moved";
    f.t.shell->queuePickerAnswer(moved.string());
    ASSERT_TRUE(f.app().ChangeDataDir("t").IsChanged);
    const auto r = f.app().UpdateGame();
    EXPECT_FALSE(r.IsFailed);
    EXPECT_EQ(r.Data, "2.0");
    EXPECT_EQ(readFile(moved / "game" / "x.pak"), "new");
    EXPECT_EQ(readManifest(readFile(moved / "manifest.json"))->Version, "2.0");
  }
}

TEST(UpdateGame, AFinalManifestThatCannotBeWrittenFailsTheUpdate) {
  UpdateFixture f(Files{{"a", "first"}, {"b", "second"}});
  f.check();
  const fs::path manifest = f.dir / "data" / "manifest.json";
  // Nothing can be renamed over a folder that holds something, not even by root.
  fs::create_directories(manifest / "inside");
  const auto r = f.app().UpdateGame();
  EXPECT_TRUE(r.IsFailed);
  EXPECT_EQ(r.Data, "Tip_Error3");
  EXPECT_TRUE(f.t.logger->contains("UpdateGame save manifest failed "));
  EXPECT_EQ(f.app().contentVersion(), "--");
  // Once the folder is gone a retry records everything without fetching a file again.
  fs::remove_all(manifest);
  const auto retry = f.app().UpdateGame();
  EXPECT_FALSE(retry.IsFailed) << retry.Data;
  EXPECT_EQ(retry.Data, "2.0");
  const auto m = f.localManifest();
  EXPECT_EQ(m.Version, "2.0");
  EXPECT_EQ(m.Paks.size(), 2u);
  EXPECT_EQ(f.requests(0, "a") + f.requests(0, "b"), 2);
  EXPECT_EQ(f.app().contentVersion(), "2.0");
}

TEST(UpdateGame, ATargetThatCannotBeOpenedFailsEachTry) {
  UpdateFixture f(Files{{"x.pak", "content"}});
  f.check();
  fs::create_directories(f.game / "x.pak" / "inside");  // a folder where the file should go
  EXPECT_EQ(f.app().UpdateGame().Data, "Tip_Error3");
  EXPECT_EQ(f.requests(0, "x.pak"), 4);  // one server: all four tries go there
  EXPECT_TRUE(f.t.logger->contains("download " + f.bases[0] + "v2/x.pak open "));
  EXPECT_TRUE(fs::exists(f.game / "x.pak" / "inside"));
}

TEST(UpdateGame, ARetryGoesOnWhereTheLastUpdateStopped) {
  const std::string a = makeContent(3000, 7), b = makeContent(4000, 8);
  UpdateFixture f({{"a", a}, {"b", b}}, {false}, /*fakeClock=*/true);
  f.check();
  f.fail("b", {Fault::WrongBytes});
  EXPECT_EQ(f.app().UpdateGame().Data, "Tip_BadData");
  EXPECT_EQ(AppTestPeer::downloaded(f.app()), 3000);
  f.fail("b", {Fault::None});
  const size_t before = f.progressPayloads().size();
  const auto r = f.app().UpdateGame();
  EXPECT_FALSE(r.IsFailed) << r.Data;
  EXPECT_EQ(f.requests(0, "a"), 1);
  const auto payloads = f.progressPayloads();
  ASSERT_GT(payloads.size(), before);
  // The first event of the retry counts the file verified before the failure.
  EXPECT_EQ(payloads[before], R"({"total":7000,"downloaded":7000,"speed":0})");
  EXPECT_EQ(f.localManifest().Paks.size(), 2u);
}

TEST(UpdateGame, SpeedLimitPacesFullBlocksOnly) {
  struct Case {
    bool enabled;
    int64_t limit;
    int64_t expectedSleep;  // microseconds
  } cases[] = {
      {true, 1024, 10 * 125000},  // 10 full blocks at 125 ms each; the empty last read is free
      {true, 10240, 10 * 12500}, {true, 0, 0}, {true, -5, 0}, {false, 1024, 0},
  };
  for (const auto& c : cases) {
    UpdateFixture f({{"x", makeContent(kBlock * 10, 10)}}, {false}, /*fakeClock=*/true);
    f.check();
    f.app().SetEnableSpeedLimit(c.enabled);
    f.app().SetMaxDownloadSpeed(c.limit);
    ASSERT_FALSE(f.app().UpdateGame().IsFailed);
    EXPECT_EQ(f.clock->slept.load(), c.expectedSleep) << c.limit;
  }
}

TEST(UpdateGame, SpeedLimitHoldsForEveryFileSizeOverTheWholeUpdate) {
  // Small files, files with a partial last block and one ending a few bytes into a block: at
  // the limit they take their bytes' time in all, as one big file would.
  Files files;
  uint64_t bytes = 0;
  for (int i = 0; i < 6; ++i) {
    const size_t sizes[] = {65536, kBlock + 65536, kBlock * 2 + 3};
    for (size_t size : sizes) {
      files.push_back({"f" + std::to_string(files.size()), makeContent(size, i)});
      bytes += size;
    }
  }
  for (int64_t limit : {1024, 10240}) {
    UpdateFixture f(files, {false}, /*fakeClock=*/true);
    f.check();
    f.app().SetEnableSpeedLimit(true);
    f.app().SetMaxDownloadSpeed(limit);
    ASSERT_FALSE(f.app().UpdateGame().IsFailed);
    const double expected = static_cast<double>(bytes) * 1e6 / (static_cast<double>(limit) * 1024);
    // Each wait is cut to whole microseconds, the file's last one included.
    EXPECT_NEAR(static_cast<double>(f.clock->slept.load()), expected,
                static_cast<double>(files.size()))
        << limit;
  }
}

TEST(UpdateGame, APauseHoldsTheSameResponseWithoutATimeout) {
  const std::string content = makeContent(4 << 20, 11);
  UpdateFixture f({{"big", content}});
  f.check();
  AppTestPeer::setBlockTimeout(f.app(), std::chrono::milliseconds(200));
  // The limit makes the file take about 0.4 s, so the pause surely lands mid-body.
  f.app().SetEnableSpeedLimit(true);
  f.app().SetMaxDownloadSpeed(10240);
  EXPECT_TRUE(f.app().PauseOrResumeUpdateGame());  // reset by the update when it starts
  auto running = std::async(std::launch::async, [&] { return f.app().UpdateGame(); });
  ASSERT_TRUE(f.t.shell->waitForEvent("game-update-progress", std::chrono::seconds(10)));
  EXPECT_TRUE(f.app().PauseOrResumeUpdateGame());
  const size_t atPause = f.progressPayloads().size();
  std::this_thread::sleep_for(std::chrono::milliseconds(700));  // far past the block limit
  EXPECT_LE(f.progressPayloads().size(), atPause + 1);          // at most the block in flight
  EXPECT_FALSE(f.app().PauseOrResumeUpdateGame());
  const auto r = running.get();
  EXPECT_FALSE(r.IsFailed) << r.Data;
  EXPECT_EQ(f.requests(0, "big"), 1);
  EXPECT_EQ(readFile(f.game / "big"), content);
  EXPECT_FALSE(f.t.logger->contains("timeout"));
}

TEST(UpdateGame, AQuitEndsAPausedDownloadWithoutAnotherTry) {
  const std::string big = makeContent(4 << 20, 14);
  UpdateFixture f({{"a", "first"}, {"big", big}});
  f.check();
  // The limit makes "big" take about 0.4 s, so the pause surely lands mid-body.
  f.app().SetEnableSpeedLimit(true);
  f.app().SetMaxDownloadSpeed(10240);
  auto running = std::async(std::launch::async, [&] { return f.app().UpdateGame(); });
  // Paused once an event shows bytes of "big".
  bool midFile = false;
  for (int i = 0; i < 2000 && !midFile; ++i) {
    for (const auto& payload : f.progressPayloads()) {
      UpdateProgress p;
      midFile =
          midFile || (json::readInto(payload, p, json::Mode::Strict).ok() && p.Downloaded > 5);
    }
    if (!midFile) std::this_thread::sleep_for(std::chrono::milliseconds(5));
  }
  ASSERT_TRUE(midFile);
  EXPECT_TRUE(f.app().PauseOrResumeUpdateGame());
  f.app().quitSignal().requestStop();

  const auto r = running.get();
  EXPECT_TRUE(r.IsFailed);
  EXPECT_EQ(r.Data, "Tip_Error3");
  EXPECT_EQ(f.requests(0, "big"), 1);
  // The try ended on the quit, not on a block limit.
  EXPECT_TRUE(f.t.logger->contains("download " + (f.game / "big").string() +
                                   " stopped: the launcher quits"));
  EXPECT_TRUE(f.t.logger->contains("UpdateGame stopped: the launcher quits"));
  EXPECT_FALSE(f.t.logger->contains("timeout"));
  // The manifest on disk lists the verified file and still the old version; "big" leads the
  // list a later update goes on with.
  const auto m = f.localManifest();
  EXPECT_EQ(m.Version, "--");
  ASSERT_EQ(m.Paks.size(), 1u);
  EXPECT_EQ(m.Paks[0].Name, "a");
  const auto jobs = AppTestPeer::downloadJobs(f.app());
  ASSERT_EQ(jobs.size(), 1u);
  EXPECT_EQ(jobs[0].Name, "big");
}

}  // namespace
}  // namespace vm

namespace vm {
namespace {

TEST(UpdateGame, TheManifestOnDiskListsEachVerifiedFileWhileTheNextOneLoads) {
  using namespace test;
  UpdateFixture f({{"a", "first"}, {"b", makeContent(kBlock * 2, 13)}});
  f.check();
  AppTestPeer::setBlockTimeout(f.app(), std::chrono::seconds(5));
  f.server(0).stall = std::chrono::milliseconds(1500);
  f.fail("b", {Fault::StallMidBlock, Fault::None});
  auto running = std::async(std::launch::async, [&] { return f.app().UpdateGame(); });
  bool listed = false;
  for (int i = 0; i < 100 && !listed; ++i) {
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
    // The local manifest as a check reads it: manifest.json with its journal.
    auto m = readLocalManifest((f.dir / "data").string());
    listed = m.ok() && m->Paks.size() == 1 && m->Paks[0].Name == "a" && m->Version == "--";
  }
  EXPECT_TRUE(listed);  // within a second, while "b" still stalls
  running.get();        // "b" ends in junk after the stall: the result does not matter here
}

}  // namespace
}  // namespace vm
