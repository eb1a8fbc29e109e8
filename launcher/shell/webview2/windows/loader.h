#pragma once
// WebView2Loader.dll beside the executable, loaded by its full path, and the three calls the
// shell takes from it.
#include <string>

#include "launcher/base/result.h"
#include "launcher/shell/webview2/runtime_choice.h"
#include "launcher/shell/webview2/webview2_sdk.h"

namespace vm::shell::webview2 {

inline constexpr wchar_t kLoaderName[] = L"WebView2Loader.dll";

struct Loader {
  using Create =
      HRESULT(STDAPICALLTYPE*)(PCWSTR, PCWSTR, ICoreWebView2EnvironmentOptions*,
                               ICoreWebView2CreateCoreWebView2EnvironmentCompletedHandler*);
  using Version = HRESULT(STDAPICALLTYPE*)(PCWSTR, LPWSTR*);
  using Compare = HRESULT(STDAPICALLTYPE*)(PCWSTR, PCWSTR, int*);

  Create create = nullptr;
  Version version = nullptr;
  Compare compare = nullptr;
};

// The loader in `exeFolder` (UTF-16), or an error that names the DLL's path. It stays loaded
// until the process ends.
Result<Loader> loadLoader(const std::wstring& exeFolder);

// The runtime questions put to `loader`; without a loader no runtime answers.
RuntimeProbe probeWith(const Loader* loader);

}  // namespace vm::shell::webview2
