#pragma once
// The launcher's top-level window on Windows: frameless, hidden until shown, centred on the
// primary monitor at its DPI, with a queue through which other threads hand it work.
#include <windows.h>

#include <atomic>
#include <deque>
#include <functional>
#include <mutex>

#include "launcher/base/result.h"
#include "launcher/shell/shell.h"

namespace vm::shell::webview2 {

class Window {
 public:
  struct Events {
    std::function<void()> closeRequested;  // Alt+F4, the taskbar's close
    std::function<void()> resized;         // the client area changed its size
    std::function<void()> moved;
  };

  Window() = default;
  Window(const Window&) = delete;
  Window& operator=(const Window&) = delete;
  ~Window() { destroy(); }

  // On the thread that runs the message loop.
  Result<void> create(const WindowOptions& options, Events events);
  void destroy();
  HWND handle() const { return hwnd_; }
  RECT clientArea() const;

  // From any thread: `fn` runs on the window's thread, in the order posted; dropped once the
  // window is gone.
  void post(std::function<void()> fn);
  // From any thread: the message loop ends (WM_QUIT) as soon as it reads this.
  void postQuit();

  // The window's thread only. Sizes and positions are in pixels at 96 DPI, as the page
  // counts them, scaled for the window's monitor.
  void show();
  void hide();
  void minimise();
  void setSize(int width, int height);
  void setPosition(int x, int y);
  // A move of the window with the held button, as if its caption had been pressed.
  void startDrag();

 private:
  static LRESULT CALLBACK procedure(HWND hwnd, UINT message, WPARAM w, LPARAM l);
  LRESULT handle(UINT message, WPARAM w, LPARAM l);
  void runPosted();
  int scaled(int pixels) const;

  std::atomic<HWND> hwnd_{nullptr};
  Events events_;
  HBRUSH background_ = nullptr;
  std::mutex mu_;
  std::deque<std::function<void()>> posted_;
};

}  // namespace vm::shell::webview2
