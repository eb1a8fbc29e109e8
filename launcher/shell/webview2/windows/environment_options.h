#pragma once
// The runtime's start options, implemented here: the SDK's own helper needs WRL.
#include <string>

#include "launcher/shell/webview2/webview2_sdk.h"
#include "launcher/shell/webview2/windows/com.h"

namespace vm::shell::webview2 {

// `browserArguments` are the browser's extra command-line arguments ("" for none);
// `targetVersion` the oldest runtime the shell works with.
Com<ICoreWebView2EnvironmentOptions> makeEnvironmentOptions(std::wstring browserArguments,
                                                            std::wstring targetVersion);

}  // namespace vm::shell::webview2
