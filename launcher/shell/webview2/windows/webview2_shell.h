#pragma once
// The launcher's window on Windows: a frameless Win32 window holding a WebView2 view of the
// page.
#include <functional>
#include <memory>
#include <string_view>

#include "launcher/shell/shell.h"

namespace vm::shell {

struct WebView2ShellOptions {
  std::function<void(std::string_view)> log;  // the launcher's log
  // The runtime's message box may be answered by VELLMARCH_TEST_MESSAGE_BOX (test builds).
  bool testAnswers = false;
};

std::unique_ptr<Shell> makeWebView2Shell(WebView2ShellOptions options);

}  // namespace vm::shell
