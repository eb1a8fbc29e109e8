#pragma once
// The backend's one state record. Every bound method of the page works on it; the methods are
// implemented one concern per file (settings, game check, download, data folder, game start,
// self-update, notices, telemetry).
#include <atomic>
#include <chrono>
#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

#include "launcher/app/config.h"
#include "launcher/app/manifest.h"
#include "launcher/app/preference.h"
#include "launcher/app/records.h"
#include "launcher/app/remote_limits.h"
#include "launcher/base/clock.h"
#include "launcher/base/log.h"
#include "launcher/base/result.h"
#include "launcher/base/stop_signal.h"
#include "launcher/base/task_group.h"
#include "launcher/shell/shell.h"
#include "launcher/utils/platform.h"

namespace vm {

struct AppDownloadState;
namespace http {
class Client;
}

// Time allowed for one block of a game file's body.
inline constexpr std::chrono::milliseconds kBlockTimeout{10000};

struct GameRunState {
  std::atomic<bool> AppHide{false};   // the launcher hid its window for a game it started
  std::atomic<bool> GameExec{false};  // a game started by the launcher is running
  // Taken by the StartGame call that was accepted, from its first step to its last, so that a
  // second call while the protection service is still being stopped cannot start a second game.
  std::atomic<bool> gameStarting{false};
};

// The side effects the App reaches through; tests run them for real or replace one.
struct AppServices {
  std::shared_ptr<Clock> clock = std::make_shared<Clock>();
  std::shared_ptr<Platform> platform = std::make_shared<Platform>();
  std::shared_ptr<Logger> logger = std::make_shared<Logger>();
  // Serves the wake-up listener until `stop` is set; the App runs it once, on a task of its own
  // (set by the process entry; empty in tests).
  std::function<void(StopSignal& stop)> wakeListener;
};

struct NewAppInput {
  std::vector<std::string> args;  // the launcher's arguments after its own name
  std::string_view configText = builtinConfigText();
  std::string_view settingsText = builtinSettingsText();
};

class App {
 public:
  explicit App(AppServices services);
  ~App();  // stops the App's tasks and waits for them

  // ---- bound methods (the page calls these by name)
  Config GetConfig() const { return config; }
  Preference GetPreference() const { return preference.snapshot(); }
  bool SetEnableSpeedLimit(bool value);
  int64_t SetMaxDownloadSpeed(int64_t value);
  std::string SetLanguage(std::string code);

  CheckGameUpdateResult CheckGameUpdate(bool fullCheck);
  UpdateGameResult UpdateGame();
  bool PauseOrResumeUpdateGame();
  ChangeDataDirResult ChangeDataDir(std::string title);
  void ClearData();
  void ExploreDataDir();
  void StartGame();
  bool GameRunCheck() const { return runState.GameExec.load(); }
  AppUpdateResult TryAppUpdate();
  json::List<ChangeLogDisplayInfo> GetChangeLogs();
  int64_t PostHeronEvent(std::string eventId, std::string eventDesc, std::string eventVal,
                         std::vector<std::string> extras);

  // ---- lifecycle hooks of the shell
  void startup(shell::ShellContext& context);
  void domready(shell::ShellContext& context);
  void shutdown(shell::ShellContext& context);
  // Sets the quit signal and tells every task of the App to end; returns at once. shutdown
  // does it too, then waits for the tasks up to a deadline counted from the first call.
  void stopTasks();

  // ---- internal operations shared across concerns
  void savePreferences();
  std::string getDefaultLanguage();
  bool fetchDynamicInformations();
  bool fetchDynamicInformations(const StopSignal& stop);  // a stop ends the fetch at once
  json::List<ChangeLogDisplayInfo> changeLogsFrom(std::string_view changeLogText);
  Result<void> moveDataDir(const std::string& newDataPath);
  void stopProtectService();
  std::string contentVersion() const;  // the working manifest's version, read whole
  std::string getAppLatestVersion();
  bool downloadApp(const std::string& url, const std::string& path);
  void updateAppProgress(AppDownloadState& state);
  Result<void> verifyAppUpdate(int fd);

  // ---- game content (manifest.cpp, game_check.cpp, download.cpp)
  void saveManifest(bool setVersion);
  std::optional<GameManifest> downloadGameManifest(const std::string& url);
  bool download(http::Client& client, const std::string& url, const std::string& path);
  void updateGameProgress();
  Result<uint64_t> getDataDirFreeSpace(const std::string& folder);

  template <class... T>
  void log(const T&... items) {
    services.logger->write(joinLogItems(items...));
  }
  // The shell context, or null before startup stored it.
  shell::ShellContext* context() const { return ctx.load(); }
  // Emits an event when the shell context exists; dropped before startup, as with no listener.
  template <class T>
  void emit(std::string_view name, const T& payload) {
    if (auto* c = context()) c->emit(name, json::write(payload));
  }

  // ---- state (field order of the App record)
  AppServices services;
  std::atomic<shell::ShellContext*> ctx{nullptr};
  std::string exePath;  // the folder that holds the executable
  GameRunState runState;
  Config config;  // read-only after NewApp
  BuildSettings settings;
  PreferenceStore preference;
  std::map<std::string, DynamicInformations> informations;  // never filled; notices go by event
  GameManifest manifest;                                    // the working manifest
  mutable std::mutex manifestMutex;  // guards replacing the manifest and its version
  std::string nextVersion = "--";
  std::vector<GameAsset> downloadJobs;
  std::atomic<bool> pauseDownload{false};
  int64_t totalUpdateSize = 0;
  int64_t downloaded = 0;
  std::atomic<int64_t> downloading{0};
  int64_t lastCheckSpeedTime = 0;
  int64_t lastCheckSize = 0;
  int64_t lastCheckSpeed = 0;
  int64_t lastNotifyProgress = 0;
  std::vector<std::string> extendArgs;
  // Time within which each block of the launcher's own download must arrive.
  std::chrono::milliseconds appUpdateBlockLimit{5000};

  // The time allowed for one block of a download; tests shorten it to provoke a stall.
  std::chrono::milliseconds blockTimeout = kBlockTimeout;

  // CheckGameUpdate, UpdateGame, ChangeDataDir and ClearData never overlap: each holds this
  // for its whole run, so a second one waits instead of racing on the update fields.
  std::mutex longOperation;
  std::atomic<bool> wakeListenerStarted{false};
  RemoteLimits remoteLimits;  // notices and telemetry; tests shorten them
  // Set when the launcher quits: long loops (a paused download, the notice retries) end on it.
  StopSignal quitting;

 private:
  // Ends the running notice task and starts a new one: one at a time, however often the page
  // loads.
  void restartNoticeTask();

  std::mutex tasksMutex_;                   // guards the two below and starting tasks
  std::shared_ptr<StopSignal> noticeStop_;  // the running notice task's own stop
  std::optional<std::chrono::steady_clock::time_point> quitDeadline_;
  TaskGroup tasks_;  // last, so the tasks end before the state they use
};

// Builds the App: executable folder, extra game arguments, configuration, preferences, data
// folder and language. An error ends the process with exit code 1.
Result<std::unique_ptr<App>> NewApp(AppServices services, const NewAppInput& input);

}  // namespace vm
