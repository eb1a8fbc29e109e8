#pragma once
// The WebView2 view inside the launcher's window: set up without the browser's own menus,
// keys and tools, the page answered from memory on its virtual host, foreign addresses refused.
// Everything here runs on the window's thread.
#include <windows.h>

#include <functional>
#include <optional>
#include <string>

#include "launcher/shell/shell.h"
#include "launcher/shell/webview2/webview2_sdk.h"
#include "launcher/shell/webview2/windows/com.h"
#include "launcher/shell/webview2/windows/runtime_setup.h"

namespace vm::shell::webview2 {

class WebView {
 public:
  struct Events {
    std::function<void()> ready;                    // set up; the page's first load runs
    std::function<void(std::string error)> failed;  // the view could not be made
    std::function<void()> pageLoaded;               // a load of the launcher's page completed
    // A message from the launcher's page; nothing when it was no text.
    std::function<void(std::optional<std::string> text)> message;
    std::function<void(std::string address)> openExternally;  // chosen by the player
    std::function<void()> browserGone;                        // the runtime's browser process ended
  };

  // Starts the view's creation; `events` report how it went (from the message loop).
  void start(HWND parent, const ReadyRuntime& runtime, PageFiles files, const uint8_t background[4],
             Events events);
  void fit(const RECT& area);
  void windowMoved();
  void postJson(const std::string& record);
  void reload();
  // Ends the view before its window goes.
  void close();

 private:
  HRESULT onEnvironment(HRESULT result, ICoreWebView2Environment* environment);
  HRESULT onController(HRESULT result, ICoreWebView2Controller* controller);
  void configure();
  void watch();
  void answerResource(ICoreWebView2WebResourceRequestedEventArgs* args);
  bool showsOwnPage();

  HWND parent_ = nullptr;
  PageFiles files_;
  COREWEBVIEW2_COLOR background_{};
  Events events_;
  Com<ICoreWebView2Environment> environment_;
  Com<ICoreWebView2Controller> controller_;
  Com<ICoreWebView2> view_;
  int restarts_ = 0;
  bool closed_ = false;
};

}  // namespace vm::shell::webview2
