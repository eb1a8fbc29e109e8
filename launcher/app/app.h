#pragma once
// The backend's one state record. Every bound method of the page works on it; the methods are
// implemented one concern per file (settings, game check, download, data folder, game start,
// self-update, notices, telemetry). The state is private: the shell reaches the App through its
// methods, tests through the one test peer (tests/support/app_test_peer.h).
#include <atomic>
#include <chrono>
#include <cstdint>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

#include "launcher/app/app_services.h"
#include "launcher/app/config.h"
#include "launcher/app/datadir_move.h"
#include "launcher/app/game_update.h"
#include "launcher/app/preference.h"
#include "launcher/app/records.h"
#include "launcher/app/remote_limits.h"
#include "launcher/base/log.h"
#include "launcher/base/result.h"
#include "launcher/base/stop_signal.h"
#include "launcher/base/task_group.h"
#include "launcher/manifest/entry.h"
#include "launcher/shell/shell.h"

namespace vm {

struct AppDownloadState;
struct AppTestPeer;

struct GameRunState {
  std::atomic<bool> AppHide{false};   // the launcher hid its window for a game it started
  std::atomic<bool> GameExec{false};  // a game started by the launcher is running
  // Taken by the StartGame call that was accepted, from its first step to its last, so that a
  // second call while the protection service is still being stopped cannot start a second game.
  std::atomic<bool> gameStarting{false};
};

struct NewAppInput {
  std::vector<std::string> args;  // the launcher's arguments after its own name
  std::string_view configText = builtinConfigText();
  std::string_view settingsText = builtinSettingsText();
};

class App;
// Builds the App: executable folder, extra game arguments, configuration, preferences, data
// folder and language. An error ends the process with exit code 1.
Result<std::unique_ptr<App>> NewApp(AppServices services, const NewAppInput& input);

class App {
 public:
  explicit App(AppServices services);
  App(const App&) = delete;
  App& operator=(const App&) = delete;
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

  // Set when the launcher quits: long loops (a paused download, the notice retries) end on it.
  StopSignal& quitSignal() { return quitting; }

  // ---- internal operations shared across concerns
  // Writes preference.json; a failure is the caller's to report or ignore.
  Result<void> savePreferences();
  std::string getDefaultLanguage();
  bool fetchDynamicInformations();
  bool fetchDynamicInformations(const StopSignal& stop);  // a stop ends the fetch at once
  json::List<ChangeLogDisplayInfo> changeLogsFrom(std::string_view changeLogText);
  Result<void> moveDataDir(const std::string& newDataPath);
  // Removes from the old data folder what a move copied to the new one.
  void removeMovedData(const std::string& oldPath, const MovedFiles& moved);
  // Finishes or undoes a data folder move that the last run left unfinished (NewApp).
  void resumeDataDirMove();
  void stopProtectService();
  // Starts the game's command line and waits for it to end.
  Result<int> startAndWait(const std::vector<std::string>& argv);
  std::string contentVersion() const;  // the working manifest's version, read whole
  std::string getAppLatestVersion();
  // Receives the launcher executable at `url` into `into`, an empty file.
  bool downloadApp(const std::string& url, file::File& into);
  void updateAppProgress(AppDownloadState& state);
  Result<void> verifyAppUpdate(const file::File& content);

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

  // Read-only views for the process entry (window title, debug switches) and the wake-up
  // listener (whether the window is hidden for a game); nothing outside the App writes them.
  const Config& config{config_};
  const GameRunState& runState{runState_};

 private:
  friend struct AppTestPeer;
  friend Result<std::unique_ptr<App>> NewApp(AppServices services, const NewAppInput& input);

  // ---- state (field order of the App record)
  AppServices services;
  std::atomic<shell::ShellContext*> ctx{nullptr};
  std::string exePath;  // the folder that holds the executable
  GameRunState runState_;
  Config config_;  // written by NewApp only
  BuildSettings settings;
  PreferenceStore preference;
  std::map<std::string, DynamicInformations> informations;  // never filled; notices go by event
  std::vector<std::string> extendArgs;
  // Time within which each block of the launcher's own download must arrive.
  std::chrono::milliseconds appUpdateBlockLimit{5000};
  // Set once this process put a new executable in place: the page can only offer the restart
  // then, so asking again must not fetch the same executable again.
  std::atomic<bool> appUpdateApplied{false};

  // CheckGameUpdate, UpdateGame, ChangeDataDir and ClearData never overlap: each holds this
  // for its whole run, so that no data folder is moved or erased under a check or a download.
  std::mutex longOperation;
  std::atomic<bool> wakeListenerStarted{false};
  RemoteLimits remoteLimits;  // notices and telemetry; tests shorten them
  StopSignal quitting;

  // The check and the download: the download list, the working manifest, the progress. Last,
  // so that it is made after, and ends before, everything it refers to.
  GameUpdate gameUpdate;

 private:
  // Ends the running notice task and starts a new one: one at a time, however often the page
  // loads.
  void restartNoticeTask();

  std::mutex tasksMutex_;                   // guards the two below and starting tasks
  std::shared_ptr<StopSignal> noticeStop_;  // the running notice task's own stop
  std::optional<std::chrono::steady_clock::time_point> quitDeadline_;
  TaskGroup tasks_;  // last, so the tasks end before the state they use
};

}  // namespace vm
