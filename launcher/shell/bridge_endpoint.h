#pragma once
// The backend's end of the bridge, the same for both shells: a message of the page in, its
// answer record out. Page operations ("Shell.*") go to the shell's window, every other method
// to the method table. Nothing thrown below gets past this point.
#include <functional>
#include <string>
#include <string_view>

#include "launcher/base/task_group.h"
#include "launcher/shell/bridge_protocol.h"
#include "launcher/shell/shell.h"

namespace vm::shell {

// What the page may do to its window, as each shell carries it out. Called on the thread that
// handed the message in; every argument has been checked.
class WindowOperations {
 public:
  virtual ~WindowOperations() = default;
  virtual void show() = 0;  // visible, restored when minimised, in front
  virtual void hide() = 0;
  virtual void minimise() = 0;
  virtual void setSize(int width, int height) = 0;
  virtual void setPosition(int x, int y) = 0;
  virtual void quit() = 0;
  virtual void openURL(const std::string& url) = 0;  // an http or https address
  virtual void startDrag() = 0;                      // a window move with the held button
  virtual void domReady() = 0;                       // the page reports it has loaded
};

class BridgeEndpoint {
 public:
  using Reply = std::function<void(std::string answer)>;

  BridgeEndpoint(WindowOperations& window, CallHandler calls);

  // Answers one message on the calling thread, whatever it asks.
  std::string answer(std::string_view message);

  // For a shell whose receiving thread must never wait for a bound method (a window's main
  // loop): page operations and unreadable messages are answered at once, a method call on a
  // task of its own, which hands its answer to `reply`.
  void dispatch(std::string_view message, const Reply& reply);

  // Waits for the calls that dispatch started, up to the deadline; true when all have ended.
  bool waitForCalls(TaskGroup::Deadline deadline) { return calls_.waitUntil(deadline); }

 private:
  // The answer when the message needs no method of the table; else false with `call` filled.
  bool answerAtOnce(std::string_view message, Call& call, std::string& answer);
  std::string runCall(const Call& call);

  WindowOperations& window_;
  CallHandler handler_;
  TaskGroup calls_;  // last: the calls end before what they use goes
};

}  // namespace vm::shell
