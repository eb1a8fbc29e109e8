#include "launcher/shell/webview2/windows/runtime_setup.h"

#include <optional>

#include "launcher/base/environment.h"
#include "launcher/base/windows/system_error.h"
#include "launcher/base/windows/utf16.h"
#include "launcher/utils/open_external.h"
#include "launcher/utils/platform.h"

namespace vm::shell::webview2 {

namespace {

using Kind = RuntimeChoice::Kind;

// The embedded bootstrap installer's bytes; empty when the build carries none.
std::string_view embeddedBootstrapper() {
  HRSRC found = ::FindResourceW(nullptr, kBootstrapperResource, MAKEINTRESOURCEW(10));  // RCDATA
  if (!found) return {};
  HGLOBAL loaded = ::LoadResource(nullptr, found);
  const void* bytes = loaded ? ::LockResource(loaded) : nullptr;
  if (!bytes) return {};
  return {static_cast<const char*>(bytes), ::SizeofResource(nullptr, found)};
}

bool askToInstall(const RuntimeSetup& setup, bool canInstall) {
  if (setup.testAnswers) {
    const std::string answer = environmentVariable("VELLMARCH_TEST_MESSAGE_BOX").value_or("");
    if (answer == "ok" || answer == "cancel") return answer == "ok";
  }
  std::string text =
      std::string("The launcher needs the Microsoft Edge WebView2 runtime, version ") +
      kMinimumRuntimeVersion + " or later, and this computer has none.\n\n";
  text += canInstall ? "Install it now?"
                     : std::string("Open its download page (") + kRuntimeDownloadPage +
                           ") now? Start the launcher again once it is installed.";
  const std::wstring wideText = toUTF16Ptr(text), wideTitle = toUTF16Ptr(setup.title);
  return ::MessageBoxW(nullptr, wideText.c_str(), wideTitle.c_str(),
                       MB_OKCANCEL | MB_ICONQUESTION | MB_SETFOREGROUND) == IDOK;
}

// Writes the installer to the temporary folder, runs it and waits; removed afterwards.
Result<void> runBootstrapper(std::string_view bytes) {
  wchar_t temp[MAX_PATH + 1];
  const DWORD n = ::GetTempPathW(MAX_PATH + 1, temp);
  if (n == 0 || n > MAX_PATH) return lastWindowsError("no temporary folder");
  const std::wstring path = std::wstring(temp, n) + L"VellmarchWebView2Setup-" +
                            std::to_wstring(::GetCurrentProcessId()) + L".exe";
  HANDLE file = ::CreateFileW(path.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS,
                              FILE_ATTRIBUTE_NORMAL, nullptr);
  if (file == INVALID_HANDLE_VALUE) return lastWindowsError("cannot write " + fromUTF16(path));
  DWORD written = 0;
  const bool ok =
      ::WriteFile(file, bytes.data(), static_cast<DWORD>(bytes.size()), &written, nullptr) &&
      written == bytes.size();
  ::CloseHandle(file);
  if (!ok) {
    ::DeleteFileW(path.c_str());
    return makeError("cannot write " + fromUTF16(path));
  }
  Platform platform;
  auto status = platform.runAndWait({fromUTF16(path)});
  ::DeleteFileW(path.c_str());
  if (!status) return status.error();
  if (*status != 0) return makeError("the installer ended with " + std::to_string(*status));
  return {};
}

}  // namespace

Result<ReadyRuntime> prepareRuntime(const RuntimeSetup& setup) {
  std::optional<Loader> loader;
  if (auto loaded = loadLoader(toUTF16Ptr(setup.exeFolder))) {
    loader = *loaded;
  } else {
    setup.log(loaded.error().message);
  }
  const auto choose = [&] {
    return chooseRuntime(setup.exeFolder, '\\', probeWith(loader ? &*loader : nullptr));
  };
  RuntimeChoice choice = choose();
  if (!choice.browser.empty()) setup.log("Use fixed version of webview2 runtime " + choice.browser);

  switch (choice.kind) {
    case Kind::Fixed:
      return ReadyRuntime{*loader, choice.folder};
    case Kind::Installed:
      return ReadyRuntime{*loader, ""};
    case Kind::FixedUnusable:
      return makeError("no usable WebView2 runtime in " + choice.folder +
                       (choice.version.empty() ? "" : " (version " + choice.version + ")"));
    case Kind::Missing:
      break;
  }

  const std::string_view bootstrapper = embeddedBootstrapper();
  const std::string missing =
      std::string("no WebView2 runtime of version ") + kMinimumRuntimeVersion + " or later";
  if (!askToInstall(setup, !bootstrapper.empty()))
    return makeError(missing + "; the installation was declined");
  if (bootstrapper.empty()) {
    (void)openExternal(kRuntimeDownloadPage);
    return makeError(missing + "; its download page was opened");
  }
  if (auto installed = runBootstrapper(bootstrapper); !installed)
    return makeError("the WebView2 runtime's installation failed: " + installed.error().message);
  choice = choose();
  if (choice.kind != Kind::Installed) return makeError(missing + " after its installation");
  return ReadyRuntime{*loader, ""};
}

}  // namespace vm::shell::webview2
