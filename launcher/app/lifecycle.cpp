#include <thread>

#include "launcher/app/app.h"

namespace vm {

void App::startup(shell::ShellContext& context) {
  ctx.store(&context);
  context.reloadPage();
}

void App::domready(shell::ShellContext&) {
  // The notice task: first try at once, then every 5 s until one succeeds.
  std::thread([this] {
    while (!fetchDynamicInformations()) services.clock->sleepMillis(5000);
  }).detach();
  if (!wakeListenerStarted.exchange(true) && services.startWakeListener)
    services.startWakeListener();
}

void App::shutdown(shell::ShellContext&) {
  savePreferences();
}

}  // namespace vm
