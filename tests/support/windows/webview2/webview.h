#pragma once
// The web view (ICoreWebView2): navigations with their events, the page's files asked through
// WebResourceRequested, the page's messages in and the shell's out. Lives on the UI thread.
#include <functional>
#include <string>
#include <vector>

#include "event_args.h"
#include "handlers.h"
#include "settings.h"
#include "web_resource.h"

namespace standin {

struct Filter {
  std::wstring pattern;
  COREWEBVIEW2_WEB_RESOURCE_CONTEXT context;
};

class WebView final : public Com<StubICoreWebView2> {
 public:
  WebView();

  // What the test drives.
  // A navigation the page starts (a link, a script): NavigationStarting, the document through
  // WebResourceRequested, NavigationCompleted; a "navigation" line for the test.
  void navigate(const std::wstring& uri, bool userInitiated);
  // A request of the page; `done` gets what the shell answered.
  void request(const std::wstring& uri, const std::wstring& method, HeaderList headers,
               COREWEBVIEW2_WEB_RESOURCE_CONTEXT context, std::function<void(ResourceAnswer)> done);
  // The page posts `text` from the document at `source` ("" for the current one); false when
  // the settings keep messages from the shell.
  bool post(const std::wstring& text, const std::wstring& source);

  const std::wstring& source() const { return source_; }
  const std::vector<Filter>& filters() const { return filters_; }
  const Settings& settings() const { return *settings_; }

  HRESULT STDMETHODCALLTYPE get_Settings(ICoreWebView2Settings** settings) override;
  HRESULT STDMETHODCALLTYPE get_Source(LPWSTR* uri) override { return giveString(uri, source_); }
  HRESULT STDMETHODCALLTYPE Navigate(LPCWSTR uri) override;
  HRESULT STDMETHODCALLTYPE NavigateToString(LPCWSTR html) override;
  HRESULT STDMETHODCALLTYPE Reload() override;
  HRESULT STDMETHODCALLTYPE add_NavigationStarting(ICoreWebView2NavigationStartingEventHandler* h,
                                                   EventRegistrationToken* token) override {
    return navigationStarting_.add(h, token);
  }
  HRESULT STDMETHODCALLTYPE remove_NavigationStarting(EventRegistrationToken token) override {
    return navigationStarting_.remove(token);
  }
  HRESULT STDMETHODCALLTYPE add_NavigationCompleted(ICoreWebView2NavigationCompletedEventHandler* h,
                                                    EventRegistrationToken* token) override {
    return navigationCompleted_.add(h, token);
  }
  HRESULT STDMETHODCALLTYPE remove_NavigationCompleted(EventRegistrationToken token) override {
    return navigationCompleted_.remove(token);
  }
  HRESULT STDMETHODCALLTYPE add_WebResourceRequested(
      ICoreWebView2WebResourceRequestedEventHandler* h, EventRegistrationToken* token) override {
    return webResourceRequested_.add(h, token);
  }
  HRESULT STDMETHODCALLTYPE remove_WebResourceRequested(EventRegistrationToken token) override {
    return webResourceRequested_.remove(token);
  }
  HRESULT STDMETHODCALLTYPE add_WebMessageReceived(ICoreWebView2WebMessageReceivedEventHandler* h,
                                                   EventRegistrationToken* token) override {
    return webMessageReceived_.add(h, token);
  }
  HRESULT STDMETHODCALLTYPE remove_WebMessageReceived(EventRegistrationToken token) override {
    return webMessageReceived_.remove(token);
  }
  HRESULT STDMETHODCALLTYPE
  AddWebResourceRequestedFilter(LPCWSTR uri, COREWEBVIEW2_WEB_RESOURCE_CONTEXT context) override;
  HRESULT STDMETHODCALLTYPE
  RemoveWebResourceRequestedFilter(LPCWSTR uri, COREWEBVIEW2_WEB_RESOURCE_CONTEXT context) override;
  HRESULT STDMETHODCALLTYPE PostWebMessageAsJson(LPCWSTR json) override;
  HRESULT STDMETHODCALLTYPE PostWebMessageAsString(LPCWSTR text) override;
  HRESULT STDMETHODCALLTYPE ExecuteScript(LPCWSTR script,
                                          ICoreWebView2ExecuteScriptCompletedHandler* h) override;
  HRESULT STDMETHODCALLTYPE AddScriptToExecuteOnDocumentCreated(
      LPCWSTR script, ICoreWebView2AddScriptToExecuteOnDocumentCreatedCompletedHandler* h) override;

 private:
  // Every call the stand-in carries out is made on the UI thread; another thread gets
  // RPC_E_WRONG_THREAD, as from the runtime, and the record says so.
  bool wrongThread(const char* method);
  bool matches(const std::wstring& uri, COREWEBVIEW2_WEB_RESOURCE_CONTEXT context) const;

  Ref<Settings> settings_;
  std::wstring source_ = L"about:blank";
  uint64_t navigations_ = 0;
  std::vector<Filter> filters_;
  Handlers<ICoreWebView2NavigationStartingEventHandler> navigationStarting_;
  Handlers<ICoreWebView2NavigationCompletedEventHandler> navigationCompleted_;
  Handlers<ICoreWebView2WebResourceRequestedEventHandler> webResourceRequested_;
  Handlers<ICoreWebView2WebMessageReceivedEventHandler> webMessageReceived_;
};

}  // namespace standin
