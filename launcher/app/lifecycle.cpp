#include "launcher/app/app.h"

namespace vm {

namespace {

constexpr int64_t kNoticeRetryMs = 5000;

}  // namespace

App::~App() {
  stopTasks();
  // tasks_ goes first of the members and waits for them.
}

void App::startup(shell::ShellContext& context) {
  ctx.store(&context);
  context.reloadPage();
}

void App::domready(shell::ShellContext&) {
  restartNoticeTask();
  if (!wakeListenerStarted.exchange(true) && services.wakeListener) {
    std::lock_guard lock(tasksMutex_);
    if (!quitting.stopping()) (void)tasks_.start([this] { services.wakeListener(quitting); });
  }
}

void App::restartNoticeTask() {
  auto stop = std::make_shared<StopSignal>();
  std::lock_guard lock(tasksMutex_);
  if (quitting.stopping()) return;
  // The task it replaces ends within a moment: its fetch is aborted, its pause cut short.
  if (noticeStop_) noticeStop_->requestStop();
  noticeStop_ = stop;
  // First try at once, then every 5 s until one succeeds.
  (void)tasks_.start([this, stop] {
    while (!fetchDynamicInformations(*stop) && stop->sleepFor(*services.clock, kNoticeRetryMs)) {
    }
  });
}

void App::stopTasks() {
  quitting.requestStop();
  std::lock_guard lock(tasksMutex_);
  if (!quitDeadline_) quitDeadline_ = std::chrono::steady_clock::now() + shell::kQuitWait;
  if (noticeStop_) noticeStop_->requestStop();
}

void App::shutdown(shell::ShellContext&) {
  stopTasks();
  std::chrono::steady_clock::time_point deadline;
  {
    std::lock_guard lock(tasksMutex_);
    deadline = *quitDeadline_;
  }
  // A task still running past the deadline ends with the process.
  if (!tasks_.waitUntil(deadline)) log("shutdown", tasks_.running(), "tasks still running");
  (void)savePreferences();  // a failure to write is not reported
}

}  // namespace vm
