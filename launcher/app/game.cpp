// Starting the game and waiting for it, and stopping the protection service before a start or
// an update.
#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

#include "launcher/app/app.h"
#include "launcher/base/environment.h"
#include "launcher/base/path.h"
#include "launcher/utils/compat_runner.h"

namespace vm {

namespace {

namespace fs = std::filesystem;

constexpr const char* kProtectService = "OrvaneProtect";

// Joined and normalised, so "data/", "data//" and "data/./" all give the same path.
std::string joinNormal(const std::string& base, const fs::path& rest) {
  return path::toUtf8((path::fromUtf8(base) / rest).lexically_normal());
}

// Program and arguments of the game, one element each; they reach the game unchanged because
// no shell ever parses them.
std::vector<std::string> gameCommandLine(const std::string& dataPath, const std::string& sdk,
                                         const std::vector<std::string>& extendArgs) {
  std::vector<std::string> argv{
      joinNormal(dataPath, fs::path("game") / "Game" / "Binaries" / "Win64" / "Game.exe"),
      "-FeatureLevelES31",
      "-ChannelID=" + sdk,
      // The quotes belong to the argument's text: the game expects them around the folder.
      "-userdir=\"" + joinNormal(dataPath, "game") + "\"",
  };
  argv.insert(argv.end(), extendArgs.begin(), extendArgs.end());
  return argv;
}

// Clears the start guard on every way out of StartGame.
struct StartGuard {
  std::atomic<bool>& flag;
  ~StartGuard() { flag.store(false); }
};

}  // namespace

void App::StartGame() {
  if (runState_.GameExec.load() || runState_.gameStarting.exchange(true)) {
    log("StartGame", "already started");
    return;
  }
  StartGuard guard{runState_.gameStarting};

  if (auto* c = context()) c->hideWindow();
  runState_.AppHide.store(true);

  // Read now: a data folder moved earlier in this run is followed.
  const auto argv = gameCommandLine(preference.dataPath(), config.SDKChannel, extendArgs);

  stopProtectService();

  runState_.GameExec.store(true);
  auto exited = startAndWait(argv);
  if (!exited)
    log("StartGame", exited.error().message);
  else if (*exited != 0)
    log("StartGame", "exit status " + std::to_string(*exited));

  runState_.GameExec.store(false);
  if (auto* c = context()) c->showWindow();
  runState_.AppHide.store(false);
}

// A Windows game on a system that does not run it by itself goes through the compatibility
// runner, with the same arguments and working folder; without one it fails as a game that
// cannot be started.
Result<int> App::startAndWait(const std::vector<std::string>& argv) {
  auto command = compat::commandFor(argv, settings.compatibilityRunner,
                                    environmentVariable("PATH").value_or(""));
  if (!command) return command.error();
  if (!command->runner.empty()) log("StartGame", "compatibility runner", command->runner);
  return services.platform->runAndWait(command->argv);
}

void App::stopProtectService() {
  auto exited =
      services.platform->runAndWait(services.platform->serviceStopCommand(kProtectService));
  if (exited && *exited == 0) return;
  log("for promise gameprocess already close:");
  log("stop orvane protect service",
      exited ? "exit status " + std::to_string(*exited) : exited.error().message);
}

}  // namespace vm
