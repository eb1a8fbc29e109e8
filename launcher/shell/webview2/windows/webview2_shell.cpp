#include "launcher/shell/webview2/windows/webview2_shell.h"

#include <windows.h>
// After windows.h, which it needs.
#include <objbase.h>

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <mutex>
#include <optional>

#include "launcher/base/task_group.h"
#include "launcher/shell/bridge_endpoint.h"
#include "launcher/shell/bridge_protocol.h"
#include "launcher/shell/open_url.h"
#include "launcher/shell/webview2/windows/runtime_setup.h"
#include "launcher/shell/webview2/windows/web_view.h"
#include "launcher/shell/webview2/windows/window.h"
#include "launcher/utils/platform.h"
#include "launcher/utils/windows/folder_dialog.h"

namespace vm::shell {

namespace {

using webview2::WebView;
using webview2::Window;

// One folder dialog's answer, handed from the window's thread to the waiting worker.
struct PickerAnswer {
  std::mutex mu;
  std::condition_variable cv;
  std::optional<Result<std::string>> value;

  void set(Result<std::string> r) {
    std::lock_guard lock(mu);
    if (!value) value = std::move(r);
    cv.notify_all();
  }
};

Result<std::string> executableFolder() {
  Platform platform;
  auto exe = platform.executablePath();
  if (!exe) return exe.error();
  const size_t cut = exe->find_last_of("\\/");
  return cut == std::string::npos ? std::string(".") : exe->substr(0, cut);
}

class WebView2Core : public ShellContext, public WindowOperations {
 public:
  explicit WebView2Core(WebView2ShellOptions options) : options_(std::move(options)) {}

  Result<void> run(const WindowOptions& options, PageFiles files, CallHandler calls, Hooks hooks) {
    const HRESULT co = ::CoInitializeEx(nullptr, COINIT_APARTMENTTHREADED | COINIT_DISABLE_OLE1DDE);
    if (FAILED(co)) return makeError("webview2 shell: the main thread has no COM apartment");
    auto result = runInApartment(options, std::move(files), std::move(calls), std::move(hooks));
    ::CoUninitialize();
    return result;
  }

  void requestQuit() {
    quit_ = true;
    window_.postQuit();
  }

  // ---- ShellContext: called from any thread, carried out on the window's thread.
  void showWindow() override {
    window_.post([this] { window_.show(); });
  }
  void hideWindow() override {
    window_.post([this] { window_.hide(); });
  }
  void reloadPage() override {
    window_.post([this] { view_.reload(); });
  }
  void emit(std::string_view name, std::string payloadJson) override {
    deliver(encodeEvent(name, payloadJson));
  }

  Result<std::string> pickFolder(const std::string& title,
                                 const std::string& startFolder) override {
    // One dialog at a time, as a modal dialog is.
    std::lock_guard serial(pickerSerial_);
    if (closed_) return std::string();
    auto answer = std::make_shared<PickerAnswer>();
    window_.post([this, answer, title, startFolder] {
      if (closed_) return answer->set(std::string());
      answer->set(windows::pickFolder(window_.handle(), title, startFolder));
    });
    std::unique_lock lock(answer->mu);
    // The loop may end before it ever shows the dialog: then the answer is "cancelled".
    while (!answer->value) {
      if (closed_) return std::string();
      answer->cv.wait_for(lock, std::chrono::milliseconds(100));
    }
    return std::move(*answer->value);
  }

 private:
  Result<void> runInApartment(const WindowOptions& options, PageFiles files, CallHandler calls,
                              Hooks hooks) {
    auto folder = executableFolder();
    if (!folder) return folder.error();
    webview2::RuntimeSetup setup{*folder, options.title, options_.testAnswers, options_.log};
    auto runtime = webview2::prepareRuntime(setup);
    if (!runtime) return runtime.error();

    endpoint_ = std::make_unique<BridgeEndpoint>(*this, std::move(calls));
    hooks_ = std::move(hooks);
    Window::Events windowEvents{
        [this] { requestQuit(); },  // a close request ends the application
        [this] { view_.fit(window_.clientArea()); },
        [this] { view_.windowMoved(); },
    };
    if (auto made = window_.create(options, std::move(windowEvents)); !made) return made.error();

    WebView::Events viewEvents{
        [this] {
          if (!tasks_.start([this] { hooks_.startup(*this); })) hooks_.startup(*this);
        },
        [this](std::string error) {
          startError_ = std::move(error);
          requestQuit();
        },
        [this] { (void)tasks_.start([this] { hooks_.domready(*this); }); },
        [this](std::optional<std::string> text) { onMessage(text); },
        [this](std::string address) { openWithDesktop(tasks_, address); },
        [this] { requestQuit(); },
    };
    view_.start(window_.handle(), *runtime, std::move(files), options.background,
                std::move(viewEvents));
    if (quit_) window_.postQuit();  // asked for before the window could take it

    MSG msg;
    while (::GetMessageW(&msg, nullptr, 0, 0) > 0) {
      ::TranslateMessage(&msg);
      ::DispatchMessageW(&msg);
    }

    // The backend's long work is told first, while the window goes.
    if (hooks_.stop) hooks_.stop();
    closed_ = true;
    view_.close();
    window_.destroy();
    const auto deadline = std::chrono::steady_clock::now() + kQuitWait;
    endpoint_->waitForCalls(deadline);
    tasks_.waitUntil(deadline);
    // A view that never came up is a start that failed: nothing ran that shutdown could save.
    if (startError_) return makeError(*startError_);
    hooks_.shutdown(*this);
    return {};
  }

  // Records reach the view on the window's thread only (its objects live in that apartment).
  void deliver(std::string record) {
    if (closed_) return;
    window_.post([this, record = std::move(record)] {
      if (!closed_) view_.postJson(record);
    });
  }

  // Page operations run here on the window's thread; bound methods on tasks of their own,
  // since a call may take minutes.
  void onMessage(const std::optional<std::string>& text) {
    if (!text) return deliver(encodeAnswer("null", {false, "call is not a JSON text"}));
    endpoint_->dispatch(*text, [this](std::string answer) { deliver(std::move(answer)); });
  }

  // ---- WindowOperations (window's thread, from onMessage)
  void show() override { window_.show(); }
  void hide() override { window_.hide(); }
  void minimise() override { window_.minimise(); }
  void setSize(int width, int height) override { window_.setSize(width, height); }
  void setPosition(int x, int y) override { window_.setPosition(x, y); }
  void quit() override { requestQuit(); }
  void openURL(const std::string& url) override { openWithDesktop(tasks_, url); }
  void startDrag() override { window_.startDrag(); }
  // Page loads are seen by the view itself (NavigationCompleted).
  void domReady() override {}

  WebView2ShellOptions options_;
  Hooks hooks_;
  std::atomic<bool> quit_{false};
  std::atomic<bool> closed_{false};  // the loop has ended: nothing more reaches the page
  std::optional<std::string> startError_;
  std::mutex pickerSerial_;

  Window window_;
  WebView view_;

  // Last, so that they end before what they use: the calls, then the hooks' tasks and openers.
  TaskGroup tasks_;
  std::unique_ptr<BridgeEndpoint> endpoint_;
};

class WebView2Shell : public Shell {
 public:
  explicit WebView2Shell(WebView2ShellOptions options)
      : core_(std::make_unique<WebView2Core>(std::move(options))) {}

  Result<void> run(const WindowOptions& options, PageFiles files, CallHandler calls,
                   Hooks hooks) override {
    return core_->run(options, std::move(files), std::move(calls), std::move(hooks));
  }
  void requestQuit() override { core_->requestQuit(); }

 private:
  // Its destruction waits for the calls and tasks that outlived the run's deadline.
  std::unique_ptr<WebView2Core> core_;
};

}  // namespace

std::unique_ptr<Shell> makeWebView2Shell(WebView2ShellOptions options) {
  return std::make_unique<WebView2Shell>(std::move(options));
}

}  // namespace vm::shell
