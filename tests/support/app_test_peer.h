#pragma once
// The tests' one door to the App's private state: what a test must arrange or observe that the
// public interface does not show. Everything else goes through the bound methods.
#include <chrono>
#include <cstdint>
#include <mutex>
#include <string>
#include <vector>

#include "launcher/app/app.h"
#include "tests/support/manifest_records.h"

namespace vm {

struct AppTestPeer {
  static void setContext(App& app, shell::ShellContext* context) { app.ctx.store(context); }
  static std::mutex& longOperation(App& app) { return app.longOperation; }
  static PreferenceStore& preference(App& app) { return app.preference; }
  static Config& config(App& app) { return app.config_; }
  static BuildSettings& settings(App& app) { return app.settings; }
  static AppServices& services(App& app) { return app.services; }
  static const std::string& exePath(const App& app) { return app.exePath; }
  static const std::vector<std::string>& extendArgs(const App& app) { return app.extendArgs; }

  // Time limits, shortened before the call that uses them so that a stall shows quickly.
  static RemoteLimits& remoteLimits(App& app) { return app.remoteLimits; }
  static void setAppUpdateBlockLimit(App& app, std::chrono::milliseconds limit) {
    app.appUpdateBlockLimit = limit;
  }
  static void setBlockTimeout(App& app, std::chrono::milliseconds limit) {
    app.gameUpdate.blockTimeout_ = limit;
  }

  // ---- the game update
  static GameUpdate& gameUpdate(App& app) { return app.gameUpdate; }
  static void setCrcWorkers(App& app, size_t workers) { app.gameUpdate.crcWorkers_ = workers; }
  // Refuse: the check's threads cannot start, as when the system has none to give.
  static void setThreads(App& app, TaskGroup::Threads threads) {
    app.gameUpdate.threads_ = threads;
  }
  static std::vector<test::GameAsset> downloadJobs(App& app) {
    std::lock_guard run(app.gameUpdate.runMutex_);
    return test::assetsOf(app.gameUpdate.downloadJobs_);
  }
  static void setDownloadJobs(App& app, std::vector<test::GameAsset> jobs) {
    std::lock_guard run(app.gameUpdate.runMutex_);
    app.gameUpdate.downloadJobs_ = test::downloadListOf(jobs);
  }
  static int64_t totalUpdateSize(const App& app) { return app.gameUpdate.totalUpdateSize_; }
  static void setTotalUpdateSize(App& app, int64_t bytes) {
    app.gameUpdate.totalUpdateSize_ = bytes;
  }
  static int64_t downloaded(const App& app) { return app.gameUpdate.downloadedBytes(); }
  static void setDownloaded(App& app, int64_t bytes) { app.gameUpdate.downloaded_ = bytes; }
  static int64_t downloading(const App& app) { return app.gameUpdate.downloading_; }
  static void setDownloading(App& app, int64_t bytes) { app.gameUpdate.downloading_ = bytes; }
  static std::string nextVersion(const App& app) {
    std::lock_guard lock(app.gameUpdate.manifestMutex_);
    return app.gameUpdate.nextVersion_;
  }
  static test::GameManifest workingManifest(const App& app) {
    std::lock_guard lock(app.gameUpdate.manifestMutex_);
    return test::toManifest(app.gameUpdate.manifest_);
  }
  // The working manifest and the next version, as a check leaves them.
  static void setWorkingManifest(App& app, test::GameManifest manifest, std::string nextVersion) {
    std::lock_guard lock(app.gameUpdate.manifestMutex_);
    app.gameUpdate.manifest_ = test::workingManifestOf(manifest);
    app.gameUpdate.nextVersion_ = std::move(nextVersion);
  }
};

}  // namespace vm
