/*
 * Creates controllers and resource responses for the shell. Controller creation checks its
 * arguments at once but does the work in a task posted to the UI thread, which reports through the
 * completion handler.
 */
#include "environment.h"

#include "control.h"
#include "ui_thread.h"

namespace standin {

HRESULT Environment::CreateCoreWebView2Controller(
    HWND parent, ICoreWebView2CreateCoreWebView2ControllerCompletedHandler* handler) {
  if (!handler) return E_POINTER;
  if (!onUiThread()) {
    record("ICoreWebView2Environment.CreateCoreWebView2Controller RPC_E_WRONG_THREAD");
    return RPC_E_WRONG_THREAD;
  }
  if (!::IsWindow(parent)) {
    record("ICoreWebView2Environment.CreateCoreWebView2Controller E_INVALIDARG");
    return E_INVALIDARG;
  }
  record("ICoreWebView2Environment.CreateCoreWebView2Controller");
  // The task holds references to the environment and the handler, since the caller may release
  // both before it runs.
  postToUi([self = Ref<Environment>(this), parent,
            done = Ref<ICoreWebView2CreateCoreWebView2ControllerCompletedHandler>(handler)] {
    auto controller =
        Ref<Controller>::adopt(new Controller(parent, Ref<WebView>::adopt(new WebView)));
    // made_ gets the controller before the handler runs, so it is already known when the shell
    // starts using it.
    self->made_(controller);
    done->Invoke(S_OK, controller.get());
  });
  return S_OK;
}

HRESULT Environment::CreateWebResourceResponse(IStream* content, int status, LPCWSTR reason,
                                               LPCWSTR headers,
                                               ICoreWebView2WebResourceResponse** response) {
  if (!response) return E_POINTER;
  *response = new Response(content, status, reason, headers);
  return S_OK;
}

}  // namespace standin
