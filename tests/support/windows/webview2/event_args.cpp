/*
 * Answers the shell's questions about a navigation or web message from values fixed when the event
 * object was built. Cancel is the one value a handler can change: put_Cancel stores it and
 * cancelled() reads it back after the handlers ran.
 */
#include "event_args.h"

#include "control.h"

namespace standin {

namespace {

// Shared by the BOOL getters: a null out pointer gives E_POINTER and nothing is written.
HRESULT give(BOOL* out, bool value) {
  if (!out) return E_POINTER;
  *out = value;
  return S_OK;
}

}  // namespace

HRESULT NavigationStartingArgs::get_IsUserInitiated(BOOL* value) {
  return give(value, userInitiated_);
}

HRESULT NavigationStartingArgs::get_IsRedirected(BOOL* value) {
  return give(value, false);
}

// Each call makes a new, empty collection, so two calls never share one.
HRESULT NavigationStartingArgs::get_RequestHeaders(ICoreWebView2HttpRequestHeaders** headers) {
  if (!headers) return E_POINTER;
  *headers = new RequestHeaders;
  return S_OK;
}

HRESULT NavigationStartingArgs::get_Cancel(BOOL* cancel) {
  return give(cancel, cancel_);
}

HRESULT NavigationStartingArgs::put_Cancel(BOOL cancel) {
  // Any nonzero BOOL counts as true, so put_Cancel(5) reads back as 1.
  cancel_ = cancel != FALSE;
  return S_OK;
}

HRESULT NavigationStartingArgs::get_NavigationId(UINT64* id) {
  if (!id) return E_POINTER;
  *id = id_;
  return S_OK;
}

HRESULT NavigationCompletedArgs::get_IsSuccess(BOOL* success) {
  return give(success, success_);
}

HRESULT NavigationCompletedArgs::get_WebErrorStatus(COREWEBVIEW2_WEB_ERROR_STATUS* status) {
  if (!status) return E_POINTER;
  *status = status_;
  return S_OK;
}

HRESULT NavigationCompletedArgs::get_NavigationId(UINT64* id) {
  if (!id) return E_POINTER;
  *id = id_;
  return S_OK;
}

HRESULT WebMessageArgs::get_WebMessageAsJson(LPWSTR* json) {
  // A string posted by the page is, as JSON, that string quoted.
  return giveString(json, wide(quoted(utf8(text_))));
}

}  // namespace standin
