#pragma once
// A window of another program that shows the browser shell's page as the launcher's window: a
// browser in its app mode, started for the launcher alone. The shell owns it; when the user
// closes it, that counts as the window's close request.
#include <functional>
#include <memory>
#include <string>

#include "launcher/base/result.h"
#include "launcher/shell/shell.h"

namespace vm::shell {

class PageWindow {
 public:
  // Ends the program's window (when the user has not closed it already) and its watch.
  virtual ~PageWindow() = default;
};

// Opens `url` in a window of the given size; `closed` is called, on a thread of the window's
// own, once the user has closed it. An error when no such program is there.
using PageWindowOpener = std::function<Result<std::unique_ptr<PageWindow>>(
    const std::string& url, const WindowOptions& options, std::function<void()> closed)>;

// The system's app-mode window, or an empty opener where there is none (the page then opens in
// the system browser, whose tab is not the launcher's to watch).
PageWindowOpener systemPageWindow();

}  // namespace vm::shell
