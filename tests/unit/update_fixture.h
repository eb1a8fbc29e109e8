#pragma once
// Shared by the download tests: an App with content servers that publish one version, and a
// platform that records each file's flush.
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <utility>
#include <vector>

#include "content_fixtures.h"
#include "launcher/base/file.h"
#include "launcher/base/path.h"
#include "launcher/manifest/read.h"

namespace vm::test {

using Files = std::vector<std::pair<std::string, std::string>>;
inline constexpr size_t kBlock = 131072;

// Free space as the test says; every file flush is recorded with whether manifest.json named
// the file at that moment and what the handle it came with showed, and the flush of one chosen
// file can be made to fail.
class UpdatePlatform : public SpacePlatform {
 public:
  UpdatePlatform(std::string exeFile, fs::path data)
      : SpacePlatform(std::move(exeFile)), data_(std::move(data)) {}

  struct Flush {
    std::string path;
    bool recordedBefore = false;
    bool handleIsThePathsFile = false;  // the handle's file is the one at the path
    uint64_t handleSize = 0;
    ReadPath manifestRead = ReadPath::None;  // which reader read manifest.json then
  };
  Result<void> flushFile(file::File& handle, const std::string& path) override {
    std::lock_guard lock(mu_);
    Flush flush{path};
    if (auto m = readManifestFile(vm::path::toUtf8(data_ / "manifest.json"))) {
      flush.manifestRead = m->Path;
      for (const auto& p : m->Paks)
        flush.recordedBefore = flush.recordedBefore ||
                               vm::path::join(vm::path::toUtf8(data_ / "game"), p.Name) == path;
    }
    const auto held = handle.status();
    const auto named = file::status(path);
    flush.handleIsThePathsFile = held && named && held->sameFileAs(*named);
    flush.handleSize = held ? held->size : 0;
    flushes_.push_back(flush);
    if (path == failFlushOf) return makeError(path + ": flush: Input/output error");
    return SpacePlatform::flushFile(handle, path);
  }
  std::vector<Flush> flushes() const {
    std::lock_guard lock(mu_);
    return flushes_;
  }
  std::string failFlushOf;

  // Runs before each program the App starts and waits for (the protection service's stop).
  std::function<void()> beforeRun;
  Result<int> runAndWait(const std::vector<std::string>& argv) override {
    if (beforeRun) beforeRun();
    return SpacePlatform::runAndWait(argv);
  }

 private:
  fs::path data_;
  mutable std::mutex mu_;
  std::vector<Flush> flushes_;
};

// An App with up to four content servers that all publish the same version; the check has run.
struct UpdateFixture {
  TempDir dir;
  std::vector<std::unique_ptr<ContentServer>> servers;
  std::vector<std::string> bases;
  std::shared_ptr<FakeClock> clock = std::make_shared<FakeClock>();
  std::shared_ptr<UpdatePlatform> platform =
      std::make_shared<UpdatePlatform>((dir / "vellmarch-launcher").string(), dir / "data");
  TestApp t;
  fs::path game = dir / "data" / "game";
  Files files;

  // dead[i] puts server i on a port where nothing listens.
  explicit UpdateFixture(Files published, std::vector<bool> dead = {false}, bool fakeClock = false)
      : files(std::move(published)) {
    for (bool d : dead) {
      servers.push_back(std::make_unique<ContentServer>());
      bases.push_back((d ? deadServer() : servers.back()->base()) + "PC/");
      auto& s = *servers.back();
      s.put("/PC/manifest.json", manifestJson("2.0", "v2", files));
      for (const auto& [name, content] : files) s.put("/PC/v2/" + name, content);
    }
    AppServices services;
    services.platform = platform;
    if (fakeClock) services.clock = clock;
    t = makeTestApp(dir, configWithServers(bases), services);
    AppTestPeer::setBlockTimeout(*t.app, std::chrono::milliseconds(300));
  }
  App& app() { return *t.app; }
  ContentServer& server(size_t i) { return *servers[i]; }
  void fail(const std::string& name, std::vector<Fault> faults) {
    for (auto& s : servers) s->fail("/PC/v2/" + name, faults);
  }
  int requests(size_t i, const std::string& name) { return servers[i]->requests("/PC/v2/" + name); }
  // The path of a published file as the launcher names it.
  std::string target(const std::string& name) const { return path::join(path::toUtf8(game), name); }
  void check() { ASSERT_EQ(app().CheckGameUpdate(false).Error, ""); }
  GameManifest localManifest() { return *readManifest(readFile(dir / "data" / "manifest.json")); }
  std::vector<std::string> progressPayloads() {
    std::vector<std::string> out;
    for (const auto& e : t.shell->events("game-update-progress")) out.push_back(e.payload);
    return out;
  }
};

}  // namespace vm::test
