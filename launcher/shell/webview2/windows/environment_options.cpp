/*
 * Holds the start options as plain strings and a flag behind the SDK's COM interface. The runtime
 * reads them through the getters, each text getter handing out a fresh allocation, so the caller's
 * copy and the stored string never share memory. Reference counting and interface lookup come from
 * Unknown.
 */
#include "launcher/shell/webview2/windows/environment_options.h"

#include <cstring>

namespace vm::shell::webview2 {

namespace {

// A copy the caller frees with CoTaskMemFree, as the interface asks.
HRESULT copyOut(const std::wstring& text, LPWSTR* out) {
  if (!out) return E_POINTER;
  // The terminating zero is counted in: a two-character text takes three wchar_t, six bytes on
  // Windows. An empty text still yields an allocated, terminated string rather than null.
  const size_t bytes = (text.size() + 1) * sizeof(wchar_t);
  *out = static_cast<LPWSTR>(::CoTaskMemAlloc(bytes));
  if (!*out) return E_OUTOFMEMORY;
  std::memcpy(*out, text.c_str(), bytes);
  return S_OK;
}

class EnvironmentOptions final : public Unknown<ICoreWebView2EnvironmentOptions> {
 public:
  EnvironmentOptions(std::wstring arguments, std::wstring target)
      : Unknown(IID_ICoreWebView2EnvironmentOptions),
        arguments_(std::move(arguments)),
        target_(std::move(target)) {}

  HRESULT STDMETHODCALLTYPE get_AdditionalBrowserArguments(LPWSTR* value) override {
    return copyOut(arguments_, value);
  }
  HRESULT STDMETHODCALLTYPE put_AdditionalBrowserArguments(LPCWSTR value) override {
    // A null pointer clears the text; assigning it to a std::wstring directly would be undefined
    // behaviour.
    arguments_ = value ? value : L"";
    return S_OK;
  }
  HRESULT STDMETHODCALLTYPE get_Language(LPWSTR* value) override {
    return copyOut(language_, value);
  }
  HRESULT STDMETHODCALLTYPE put_Language(LPCWSTR value) override {
    language_ = value ? value : L"";
    return S_OK;
  }
  HRESULT STDMETHODCALLTYPE get_TargetCompatibleBrowserVersion(LPWSTR* value) override {
    return copyOut(target_, value);
  }
  HRESULT STDMETHODCALLTYPE put_TargetCompatibleBrowserVersion(LPCWSTR value) override {
    target_ = value ? value : L"";
    return S_OK;
  }
  HRESULT STDMETHODCALLTYPE get_AllowSingleSignOnUsingOSPrimaryAccount(BOOL* allow) override {
    // The out pointer is checked before it is written, as copyOut does for the text getters.
    if (!allow) return E_POINTER;
    *allow = singleSignOn_;
    return S_OK;
  }
  HRESULT STDMETHODCALLTYPE put_AllowSingleSignOnUsingOSPrimaryAccount(BOOL allow) override {
    singleSignOn_ = allow;
    return S_OK;
  }

 private:
  std::wstring arguments_;
  std::wstring target_;
  std::wstring language_;  // "": the system's
  BOOL singleSignOn_ = FALSE;
};

}  // namespace

Com<ICoreWebView2EnvironmentOptions> makeEnvironmentOptions(std::wstring browserArguments,
                                                            std::wstring targetVersion) {
  // The new object starts with one reference, which `c` takes over through put() without an
  // AddRef. Another AddRef here would keep the object alive after its last owner let go.
  Com<ICoreWebView2EnvironmentOptions> c;
  *c.put() = new EnvironmentOptions(std::move(browserArguments), std::move(targetVersion));
  return c;
}

}  // namespace vm::shell::webview2
