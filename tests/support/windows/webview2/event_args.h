/*
 * Carries the facts of one event to the shell's handlers. Each class takes its values in the
 * constructor and hands them out through COM getters; strings go out through giveString. Methods
 * of the interfaces that are not overridden here fall to the generated stub bases. Only
 * NavigationStartingArgs takes something back, the handler's wish to cancel.
 */
#pragma once
// The arguments of the navigation and web message events.
#include <cstdint>
#include <string>

#include "headers.h"

namespace standin {

class NavigationStartingArgs final : public Com<StubICoreWebView2NavigationStartingEventArgs> {
 public:
  NavigationStartingArgs(std::wstring uri, uint64_t id, bool userInitiated)
      : uri_(std::move(uri)), id_(id), userInitiated_(userInitiated) {}
  // For the code that raises the event: read it after the handlers have run, since each put_Cancel
  // overwrites the one before and the last one counts.
  bool cancelled() const { return cancel_; }

  HRESULT STDMETHODCALLTYPE get_Uri(LPWSTR* uri) override { return giveString(uri, uri_); }
  HRESULT STDMETHODCALLTYPE get_IsUserInitiated(BOOL* value) override;
  HRESULT STDMETHODCALLTYPE get_IsRedirected(BOOL* value) override;
  HRESULT STDMETHODCALLTYPE get_RequestHeaders(ICoreWebView2HttpRequestHeaders** headers) override;
  HRESULT STDMETHODCALLTYPE get_Cancel(BOOL* cancel) override;
  HRESULT STDMETHODCALLTYPE put_Cancel(BOOL cancel) override;
  HRESULT STDMETHODCALLTYPE get_NavigationId(UINT64* id) override;

 private:
  std::wstring uri_;
  // Handlers use this id to match the start of a navigation with its completion.
  uint64_t id_;
  bool userInitiated_;
  // A navigation goes ahead unless a handler sets this.
  bool cancel_ = false;
};

class NavigationCompletedArgs final : public Com<StubICoreWebView2NavigationCompletedEventArgs> {
 public:
  NavigationCompletedArgs(uint64_t id, bool success, COREWEBVIEW2_WEB_ERROR_STATUS status)
      : id_(id), success_(success), status_(status) {}
  HRESULT STDMETHODCALLTYPE get_IsSuccess(BOOL* success) override;
  HRESULT STDMETHODCALLTYPE get_WebErrorStatus(COREWEBVIEW2_WEB_ERROR_STATUS* status) override;
  HRESULT STDMETHODCALLTYPE get_NavigationId(UINT64* id) override;

 private:
  uint64_t id_;
  bool success_;
  // Kept apart from success_: neither is derived from the other, so the caller must pass a pair
  // that agrees.
  COREWEBVIEW2_WEB_ERROR_STATUS status_;
};

// A string the page posted (window.chrome.webview.postMessage(text)) from the document at
// `source`.
class WebMessageArgs final : public Com<StubICoreWebView2WebMessageReceivedEventArgs> {
 public:
  WebMessageArgs(std::wstring source, std::wstring text)
      : source_(std::move(source)), text_(std::move(text)) {}
  HRESULT STDMETHODCALLTYPE get_Source(LPWSTR* source) override {
    return giveString(source, source_);
  }
  HRESULT STDMETHODCALLTYPE get_WebMessageAsJson(LPWSTR* json) override;
  // Messages here are plain strings, so there is no type to check and the text goes out without
  // JSON quotes.
  HRESULT STDMETHODCALLTYPE TryGetWebMessageAsString(LPWSTR* text) override {
    return giveString(text, text_);
  }

 private:
  std::wstring source_, text_;
};

}  // namespace standin
