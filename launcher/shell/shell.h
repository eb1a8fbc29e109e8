#pragma once
// The seam between the backend and the window that hosts the page. The App sees only
// ShellContext; main picks a Shell (desktop or browser) and runs it.
#include <chrono>
#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <string_view>

#include "launcher/base/result.h"

namespace vm::shell {

// What the backend asks of the shell while it runs.
class ShellContext {
 public:
  virtual ~ShellContext() = default;
  // Visible, restored when minimised, in front.
  virtual void showWindow() = 0;
  // Invisible (not minimised).
  virtual void hideWindow() = 0;
  virtual void reloadPage() = 0;
  // Sends one event with its JSON payload to every listener of the page; lost when none listens.
  virtual void emit(std::string_view name, std::string payloadJson) = 0;
  // A modal folder dialog that opens at `startFolder` (none when empty): the chosen path, ""
  // when cancelled, or an error. It can create folders and hides hidden files.
  virtual Result<std::string> pickFolder(const std::string& title,
                                         const std::string& startFolder) = 0;
};

struct WindowOptions {
  std::string title;
  int width = 1300;
  int height = 778;
  bool resizable = false;
  bool fullscreen = false;
  bool frameless = true;
  bool startHidden = true;
  bool hideOnClose = false;
  bool alwaysOnTop = false;
  uint8_t background[4] = {27, 38, 54, 1};  // red, green, blue, alpha (1 of 255)
};

// The answer to one bound call: the result as JSON, or an error text when the method did not
// run (unknown name, wrong argument count or types).
struct CallAnswer {
  bool ok = false;
  std::string json;  // result JSON ("null" for methods without a result), or the error text
};

using CallHandler = std::function<CallAnswer(std::string_view method, std::string_view argsJson)>;

// How long the shell, and then the backend, wait for their threads once the loop has ended; what
// still runs after that ends with the process.
inline constexpr std::chrono::seconds kQuitWait{3};

struct Hooks {
  std::function<void(ShellContext&)> startup;   // once, on a task of its own
  std::function<void(ShellContext&)> domready;  // after every completed page load
  // On the main thread after the loop ends and the shell's calls have ended (or kQuitWait
  // passed).
  std::function<void(ShellContext&)> shutdown;
  // Optional: as soon as the loop ends, before the shell waits for its calls, so that long
  // work (a paused download, a retry pause) ends now. Returns at once.
  std::function<void()> stop;
};

// Serves the page's files: path ("/index.html") to bytes, which stay where they are while the
// source lives (the server sends them from there).
struct PageFile {
  std::string_view path;
  std::string_view data;
};
using PageFiles = std::function<const PageFile*(std::string_view path)>;

class Shell {
 public:
  virtual ~Shell() = default;
  // Creates the window, runs its loop on the calling thread until the application quits, then
  // calls shutdown and returns; an error when it cannot start.
  virtual Result<void> run(const WindowOptions& options, PageFiles files, CallHandler calls,
                           Hooks hooks) = 0;
  // Ends the loop as a close request does (signals, tests). Safe from any thread.
  virtual void requestQuit() = 0;
};

}  // namespace vm::shell
