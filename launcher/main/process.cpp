#include "launcher/main/process.h"

#include <curl/curl.h>

#include <cstdlib>
#include <exception>
#include <filesystem>
#include <stdexcept>
#include <string>
#include <typeinfo>

#include "launcher/app/app.h"
#include "launcher/app/bindings.h"
#include "launcher/base/arguments.h"
#include "launcher/base/embedded.h"
#include "launcher/base/environment.h"
#include "launcher/main/crash_log.h"
#include "launcher/main/page_folder.h"
#include "launcher/main/process_defaults.h"
#include "launcher/main/quit_signals.h"
#include "launcher/main/shell_choice.h"
#include "launcher/main/single_instance.h"
#include "launcher/main/wake_listener.h"

namespace vm {

namespace {

int envPort(const char* name, int fallback) {
  const std::string v = environmentVariable(name).value_or("");
  if (v.empty()) return fallback;
  char* end = nullptr;
  const long port = std::strtol(v.c_str(), &end, 10);
  return (*end == 0 && port >= 0 && port <= 65535) ? static_cast<int>(port) : fallback;
}

const shell::PageFile* findPageFile(std::string_view path) {
  static_assert(sizeof(shell::PageFile) == sizeof(embedded::File));
  const auto files = embedded::pageFiles();
  auto it =
      std::lower_bound(files.begin(), files.end(), path,
                       [](const embedded::File& f, std::string_view p) { return f.path < p; });
  if (it == files.end() || it->path != path || it->path.empty()) return nullptr;
  return reinterpret_cast<const shell::PageFile*>(&*it);
}

int runMain(int argc, char** argv) {
  const int wakePort = envPort("VELLMARCH_WAKE_PORT", 1426);

  const InstanceLock lock = acquireInstanceLock();
  if (!lock.acquired) {
    AppServices quiet;
    quiet.logger->write("execCheck failed: " + std::to_string(lock.handle));
    sendWakeRequest(wakePort);
    return 5;
  }

  AppServices services;
  App* appPtr = nullptr;
  services.wakeListener = [&appPtr, wakePort](StopSignal& stop) {
    serveWakeRequests(*appPtr, wakePort, stop);
  };
  NewAppInput input;
  input.args = programArguments(argc, argv);
  auto made = NewApp(std::move(services), input);
  if (!made) return 1;
  // The App lives until the process ends: a task that outlives the shutdown's deadline may
  // still hold it when the process ends (entry.cc ends it without tearing anything down).
  App& app = *made->release();
  appPtr = &app;

  // Debug builds can be asked to fail on the main thread, to prove the crash log.
  if (app.config.EnableDebug && environmentVariable("VELLMARCH_DEBUG_PANIC"))
    throw std::runtime_error("debug panic requested");

  const shell::WindowOptions options = launcherWindowOptions(app.config.IsMainland);

  // Test builds may serve a page folder of their own in place of the embedded page.
  shell::PageFiles pageFiles = &findPageFile;
  if (const auto dir = environmentVariable("VELLMARCH_PAGE_DIR");
      dir && !dir->empty() && app.config.EnableDebug)
    pageFiles = pageFilesFromFolder(*dir);

  // Like the App, the shell and the method table outlive this function, for a call that
  // outlives the deadline.
  shell::Shell* sh = chooseShell({[&app](std::string_view line) { app.log(std::string(line)); },
                                  app.config.EnableDebug})
                         .release();
  const QuitSignals signals(*sh);
  MethodTable& bindings = *makeBindings(app).release();
  // A quit sets the App's quit signal as soon as the loop ends; the shell waits for its calls,
  // the App for its tasks, both up to the deadline; then preference.json is saved.
  shell::Hooks hooks{
      [&app](shell::ShellContext& c) { app.startup(c); },
      [&app](shell::ShellContext& c) { app.domready(c); },
      [&app](shell::ShellContext& c) { app.shutdown(c); },
      [&app] { app.stopTasks(); },
  };
  auto run = sh->run(
      options, std::move(pageFiles),
      [&bindings](std::string_view method, std::string_view args) {
        return bindings.call(method, args);
      },
      hooks);
  if (!run) {
    app.log(run.error().message);
    return 1;
  }
  return 0;
}

}  // namespace

int runLauncher(int argc, char** argv) {
  armCrashSignals();
  setProcessDefaults();
  curl_global_init(CURL_GLOBAL_DEFAULT);
  try {
    return runMain(argc, argv);
  } catch (const std::exception& e) {
    writeCrashLog(std::string("panic: ") + typeid(e).name() + ": " + e.what());
  } catch (...) {
    writeCrashLog("panic: unknown exception");
  }
  return 0;
}

}  // namespace vm
