#pragma once
// The environment (ICoreWebView2Environment): the web view's controller, made for a window of
// the shell, and the response objects of WebResourceRequested.
#include <functional>
#include <string>

#include "controller.h"

namespace standin {

class Environment final : public Com<StubICoreWebView2Environment> {
 public:
  // `made` learns of each controller once it is handed to the shell.
  Environment(std::wstring version, std::function<void(Ref<Controller>)> made)
      : version_(std::move(version)), made_(std::move(made)) {}

  HRESULT STDMETHODCALLTYPE CreateCoreWebView2Controller(
      HWND parent, ICoreWebView2CreateCoreWebView2ControllerCompletedHandler* handler) override;
  HRESULT STDMETHODCALLTYPE
  CreateWebResourceResponse(IStream* content, int status, LPCWSTR reason, LPCWSTR headers,
                            ICoreWebView2WebResourceResponse** response) override;
  HRESULT STDMETHODCALLTYPE get_BrowserVersionString(LPWSTR* version) override {
    return giveString(version, version_);
  }

 private:
  std::wstring version_;
  std::function<void(Ref<Controller>)> made_;
};

}  // namespace standin
