/*
 * Loads the WebView2 loader DLL from the executable's folder, resolves the three calls the shell
 * needs, and wraps them as the RuntimeProbe that chooseRuntime queries. A Loader is returned only
 * with all three calls resolved. The probe converts between the UTF-8 strings of the choice and
 * the wide strings of Windows.
 */
#include "launcher/shell/webview2/windows/loader.h"

#include "launcher/base/windows/system_error.h"
#include "launcher/base/windows/utf16.h"
#include "launcher/shell/webview2/windows/com.h"

namespace vm::shell::webview2 {

namespace {
// A name the module does not export comes back as null, which loadLoader checks for. The step
// through void* avoids a compiler warning about casting between unlike function types.
template <class F>
F symbol(HMODULE module, const char* name) {
  return reinterpret_cast<F>(reinterpret_cast<void*>(::GetProcAddress(module, name)));
}
}  // namespace

Result<Loader> loadLoader(const std::wstring& exeFolder) {
  const std::wstring path = exeFolder + L"\\" + kLoaderName;
  // By its full path, and the DLLs it needs from its own folder first: never a loader that
  // the search order would find elsewhere.
  const HMODULE module = ::LoadLibraryExW(path.c_str(), nullptr, LOAD_WITH_ALTERED_SEARCH_PATH);
  if (!module)
    return makeError("cannot load " + fromUTF16(path) + ": " + windowsErrorText(::GetLastError()));
  Loader loader;
  loader.create = symbol<Loader::Create>(module, "CreateCoreWebView2EnvironmentWithOptions");
  loader.version = symbol<Loader::Version>(module, "GetAvailableCoreWebView2BrowserVersionString");
  loader.compare = symbol<Loader::Compare>(module, "CompareBrowserVersions");
  if (!loader.create || !loader.version || !loader.compare) {
    ::FreeLibrary(module);
    return makeError(fromUTF16(path) + " lacks the WebView2 loader's calls");
  }
  // The module stays loaded on success, because the function pointers point into it.
  return loader;
}

// The lambdas keep the bare pointer, so `loader` must outlive the probe. It may be null: version
// then answers nothing, and chooseRuntime does not go on to compare, which uses the pointer
// unchecked.
RuntimeProbe probeWith(const Loader* loader) {
  RuntimeProbe probe;
  probe.fileExists = [](const std::string& path) {
    const DWORD attributes = ::GetFileAttributesW(toUTF16Ptr(path).c_str());
    // A directory of that name does not count as the browser.
    return attributes != INVALID_FILE_ATTRIBUTES && !(attributes & FILE_ATTRIBUTE_DIRECTORY);
  };
  probe.version = [loader](const std::string* folder) -> std::optional<std::string> {
    if (!loader) return std::nullopt;
    const std::wstring wide = folder ? toUTF16Ptr(*folder) : std::wstring();
    // Frees the text the loader allocated on each way out, after the conversion has read it.
    CoText version;
    if (FAILED(loader->version(folder ? wide.c_str() : nullptr, version.put())) || !version)
      return std::nullopt;
    return fromUTF16(version.get());
  };
  probe.compare = [loader](const std::string& a, const std::string& b) {
    int result = -1;
    if (FAILED(loader->compare(toUTF16Ptr(a).c_str(), toUTF16Ptr(b).c_str(), &result)))
      return -1;  // a version the loader cannot read is no usable one
    return result;
  };
  return probe;
}

}  // namespace vm::shell::webview2
