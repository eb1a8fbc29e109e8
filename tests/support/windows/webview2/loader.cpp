// The loader's exports, as the shell resolves them from WebView2Loader.dll: the runtime's version,
// the comparison of versions, and the environment.
#include <algorithm>
#include <cwctype>
#include <optional>
#include <string>
#include <vector>

#include "channel.h"
#include "commands.h"
#include "control.h"
#include "environment.h"
#include "ui_thread.h"

namespace standin {

namespace {

// The version of the runtime the loader would use, "" for a loader that finds none and says
// so with S_OK (as older loaders did); nullopt when there is none. A browser folder must hold
// msedgewebview2.exe; its version is version.txt's, as the system runtime's is.
std::optional<std::wstring> runtimeVersion(PCWSTR browserFolder) {
  if (browserFolder && *browserFolder) {
    const std::wstring exe = std::wstring(browserFolder) + L"\\msedgewebview2.exe";
    const DWORD attributes = ::GetFileAttributesW(exe.c_str());
    if (attributes == INVALID_FILE_ATTRIBUTES || (attributes & FILE_ATTRIBUTE_DIRECTORY))
      return std::nullopt;
  }
  const auto version = installedVersion();
  if (!version) return std::nullopt;
  return wide(*version);
}

// "94.0.992.31" (a channel name after a space is left out) as its numbers; nullopt when it is
// no version.
std::optional<std::vector<unsigned long>> versionNumbers(PCWSTR text) {
  if (!text) return std::nullopt;
  std::wstring version(text);
  version = version.substr(0, version.find(L' '));
  std::vector<unsigned long> numbers;
  size_t at = 0;
  for (;;) {
    const size_t dot = std::min(version.find(L'.', at), version.size());
    const std::wstring part = version.substr(at, dot - at);
    if (part.empty() || part.size() > 9) return std::nullopt;
    for (wchar_t c : part)
      if (!std::iswdigit(c)) return std::nullopt;
    numbers.push_back(std::stoul(part));
    if (dot == version.size()) break;
    at = dot + 1;
  }
  if (numbers.size() > 4) return std::nullopt;
  numbers.resize(4, 0);
  return numbers;
}

std::string optionText(ICoreWebView2EnvironmentOptions* options,
                       HRESULT (STDMETHODCALLTYPE ICoreWebView2EnvironmentOptions::*get)(LPWSTR*)) {
  LPWSTR value = nullptr;
  if (!options || FAILED((options->*get)(&value)) || !value) return "null";
  std::string text = quoted(value);
  ::CoTaskMemFree(value);
  return text;
}

HRESULT failed(const char* call, HRESULT hr, const char* name) {
  record(std::string(call) + " " + name);
  return hr;
}

}  // namespace

}  // namespace standin

using namespace standin;

STDAPI GetAvailableCoreWebView2BrowserVersionString(PCWSTR browserExecutableFolder,
                                                    LPWSTR* versionInfo) {
  const char* call = "GetAvailableCoreWebView2BrowserVersionString";
  record(std::string(call) + " " + quoted(browserExecutableFolder));
  if (!versionInfo) return E_POINTER;
  *versionInfo = nullptr;
  const auto version = runtimeVersion(browserExecutableFolder);
  if (!version)
    return failed(call, HRESULT_FROM_WIN32(ERROR_FILE_NOT_FOUND), "ERROR_FILE_NOT_FOUND");
  if (version->empty()) return S_OK;
  return giveString(versionInfo, *version);
}

STDAPI CompareBrowserVersions(PCWSTR version1, PCWSTR version2, int* result) {
  record("CompareBrowserVersions " + quoted(version1) + " " + quoted(version2));
  const auto a = versionNumbers(version1), b = versionNumbers(version2);
  if (!a || !b || !result) return E_INVALIDARG;
  *result = *a < *b ? -1 : (*a > *b ? 1 : 0);
  return S_OK;
}

STDAPI CreateCoreWebView2EnvironmentWithOptions(
    PCWSTR browserExecutableFolder, PCWSTR userDataFolder,
    ICoreWebView2EnvironmentOptions* environmentOptions,
    ICoreWebView2CreateCoreWebView2EnvironmentCompletedHandler* environmentCreatedHandler) {
  const char* call = "CreateCoreWebView2EnvironmentWithOptions";
  using Options = ICoreWebView2EnvironmentOptions;
  record(std::string(call) + " {\"browserExecutableFolder\":" + quoted(browserExecutableFolder) +
         ",\"userDataFolder\":" + quoted(userDataFolder) + ",\"additionalBrowserArguments\":" +
         optionText(environmentOptions, &Options::get_AdditionalBrowserArguments) +
         ",\"language\":" + optionText(environmentOptions, &Options::get_Language) +
         ",\"targetCompatibleBrowserVersion\":" +
         optionText(environmentOptions, &Options::get_TargetCompatibleBrowserVersion) + "}");
  if (!environmentCreatedHandler) return E_POINTER;

  // The runtime needs a single-threaded apartment on the calling thread.
  APTTYPE apartment;
  APTTYPEQUALIFIER qualifier;
  if (FAILED(::CoGetApartmentType(&apartment, &qualifier)))
    return failed(call, CO_E_NOTINITIALIZED, "CO_E_NOTINITIALIZED");
  if (apartment == APTTYPE_MTA) return failed(call, RPC_E_CHANGED_MODE, "RPC_E_CHANGED_MODE");

  const auto version = runtimeVersion(browserExecutableFolder);
  if (!version || version->empty())
    return failed(call, HRESULT_FROM_WIN32(ERROR_FILE_NOT_FOUND), "ERROR_FILE_NOT_FOUND");
  if (!adoptUiThread()) return failed(call, RPC_E_WRONG_THREAD, "RPC_E_WRONG_THREAD");
  startChannel(&runCommand);

  auto environment = Ref<Environment>::adopt(new Environment(*version, &attach));
  postToUi(
      [environment, done = Ref<ICoreWebView2CreateCoreWebView2EnvironmentCompletedHandler>(
                        environmentCreatedHandler)] { done->Invoke(S_OK, environment.get()); });
  return S_OK;
}
