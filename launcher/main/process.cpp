#include "launcher/main/process.h"

#include <curl/curl.h>
#include <signal.h>

#include <cstdlib>
#include <exception>
#include <filesystem>
#include <stdexcept>
#include <string>
#include <thread>
#include <typeinfo>

#include "launcher/app/app.h"
#include "launcher/app/bindings.h"
#include "launcher/base/embedded.h"
#include "launcher/main/crash_log.h"
#include "launcher/main/shell_choice.h"
#include "launcher/main/single_instance.h"
#include "launcher/main/wake_listener.h"

namespace vm {

namespace {

int envPort(const char* name, int fallback) {
  const char* v = std::getenv(name);
  if (!v || !*v) return fallback;
  char* end = nullptr;
  const long port = std::strtol(v, &end, 10);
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

// SIGINT and SIGTERM are a close request: a thread of its own waits for them, since nothing
// else is safe to do inside a handler.
void watchQuitSignals(shell::Shell& sh) {
  sigset_t set;
  sigemptyset(&set);
  sigaddset(&set, SIGINT);
  sigaddset(&set, SIGTERM);
  std::thread([set, &sh] {
    int sig = 0;
    while (sigwait(&set, &sig) == 0) sh.requestQuit();
  }).detach();
}

int runMain(int argc, char** argv) {
  const int wakePort = envPort("VELLMARCH_WAKE_PORT", 1426);

  const InstanceLock lock = acquireInstanceLock();
  if (!lock.acquired) {
    AppServices quiet;
    quiet.logger->write("execCheck failed: " + std::to_string(lock.fd));
    sendWakeRequest(wakePort);
    return 5;
  }

  AppServices services;
  App* appPtr = nullptr;
  services.startWakeListener = [&appPtr, wakePort] { startWakeListener(*appPtr, wakePort); };
  NewAppInput input;
  for (int i = 1; i < argc; ++i) input.args.emplace_back(argv[i]);
  auto made = NewApp(std::move(services), input);
  if (!made) return 1;
  // The App lives until the process ends; detached tasks may still hold it at exit.
  App& app = *made->release();
  appPtr = &app;

  // Debug builds can be asked to fail on the main thread, to prove the crash log.
  if (app.config.EnableDebug && std::getenv("VELLMARCH_DEBUG_PANIC"))
    throw std::runtime_error("debug panic requested");

  shell::WindowOptions options;
  options.title = app.config.IsMainland ? "Vellmarch启动器" : "Vellmarch";

  // Like the App, the shell outlives this function: its connection threads may still be
  // winding down when the process ends.
  shell::Shell* sh = chooseShell().release();
  watchQuitSignals(*sh);
  MethodTable& bindings = *makeBindings(app).release();
  shell::Hooks hooks{
      [&app](shell::ShellContext& c) { app.startup(c); },
      [&app](shell::ShellContext& c) { app.domready(c); },
      [&app](shell::ShellContext& c) { app.shutdown(c); },
  };
  auto run = sh->run(
      options, &findPageFile,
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
  ::signal(SIGPIPE, SIG_IGN);  // a closed socket is an error value, not a process kill
  sigset_t quit;
  sigemptyset(&quit);
  sigaddset(&quit, SIGINT);
  sigaddset(&quit, SIGTERM);
  pthread_sigmask(SIG_BLOCK, &quit, nullptr);  // before any thread starts, so all inherit it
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
