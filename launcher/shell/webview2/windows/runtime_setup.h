#pragma once
// Settles which runtime the window's web view runs on before any window exists: the fixed
// folder, the installed runtime, or, when there is none, the player's choice to install one.
#include <functional>
#include <string>
#include <string_view>

#include "launcher/base/result.h"
#include "launcher/shell/webview2/windows/loader.h"

namespace vm::shell::webview2 {

inline constexpr char kRuntimeDownloadPage[] =
    "https://developer.microsoft.com/microsoft-edge/webview2/";
// The resource that carries the runtime's bootstrap installer, when the build embeds one.
inline constexpr wchar_t kBootstrapperResource[] = L"WEBVIEW2_BOOTSTRAPPER";

struct RuntimeSetup {
  std::string exeFolder;     // the executable's folder
  std::string title;         // the message box's title
  bool testAnswers = false;  // VELLMARCH_TEST_MESSAGE_BOX may answer the box (test builds)
  std::function<void(std::string_view)> log;
};

struct ReadyRuntime {
  Loader loader;
  std::string browserFolder;  // the fixed runtime's folder; "" for the installed runtime
};

// An error, with the reason as its text, when no usable runtime is there in the end.
Result<ReadyRuntime> prepareRuntime(const RuntimeSetup& setup);

}  // namespace vm::shell::webview2
