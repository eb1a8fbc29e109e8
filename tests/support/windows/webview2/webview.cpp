/*
 * Plays the part of the browser engine without one: the shell's calls are recorded, navigations
 * become events and requests, and what happened goes to the test as lines. A navigation fires its
 * starting event, asks for the document through request, and reports completion from a callback,
 * which may run at once or only after a handler's deferral completes. The filters decide whether a
 * request reaches the shell's handlers at all. Work that must not happen inside the shell's own
 * call is posted to the UI thread with a reference that keeps the view or handler alive until
 * then.
 */
#include "webview.h"

#include <simdjson.h>

#include <cwctype>

#include "channel.h"
#include "control.h"
#include "reports.h"
#include "ui_thread.h"

namespace standin {

namespace {

// The filter's wildcards: * any run of characters, ? any one; letters without case.
bool wildcard(const wchar_t* pattern, const wchar_t* text) {
  // Pattern and text advance together, and each * hands the rest of the pattern to a recursive
  // call. With "a*c" and "abc", the a matches, then "c" is tried against "bc" and fails, then
  // against "c" and succeeds.
  for (; *pattern; ++pattern, ++text) {
    if (*pattern == L'*') {
      // Starts at text itself so that * can stand for nothing, and tries the terminator too before
      // giving up: "a*" matches "a".
      for (const wchar_t* rest = text;; ++rest) {
        if (wildcard(pattern + 1, rest)) return true;
        if (!*rest) return false;
      }
    }
    if (!*text) return false;
    if (*pattern != L'?' && std::towlower(*pattern) != std::towlower(*text)) return false;
  }
  // The whole text must be used up, so "app" does not match "apple".
  return !*text;
}

}  // namespace

WebView::WebView() : settings_(Ref<Settings>::adopt(new Settings)) {}

// True means the caller must return RPC_E_WRONG_THREAD without doing its work. Callers check their
// pointers first, so a null argument gives E_POINTER on whatever thread it comes.
bool WebView::wrongThread(const char* method) {
  if (onUiThread()) return false;
  record(std::string("ICoreWebView2.") + method + " RPC_E_WRONG_THREAD");
  return true;
}

HRESULT WebView::get_Settings(ICoreWebView2Settings** settings) {
  if (!settings) return E_POINTER;
  if (wrongThread("get_Settings")) return RPC_E_WRONG_THREAD;
  *settings = settings_.copy();
  return S_OK;
}

HRESULT WebView::Navigate(LPCWSTR uri) {
  if (!uri) return E_POINTER;
  if (wrongThread("Navigate")) return RPC_E_WRONG_THREAD;
  record("ICoreWebView2.Navigate " + quoted(uri));
  // As the runtime does, the navigation runs after the call has returned.
  const std::wstring target = uri;
  // The task holds its own copy of the address, since the caller's pointer need not outlive the
  // call.
  postToUi([self = Ref<WebView>(this), target] { self->navigate(target, false); });
  return S_OK;
}

HRESULT WebView::NavigateToString(LPCWSTR html) {
  record("ICoreWebView2.NavigateToString " + quoted(html));
  return S_OK;
}

HRESULT WebView::Reload() {
  if (wrongThread("Reload")) return RPC_E_WRONG_THREAD;
  record("ICoreWebView2.Reload");
  // source_ is read when the task runs, not when Reload is called, so a navigation that runs in
  // between changes what is reloaded.
  postToUi([self = Ref<WebView>(this)] { self->navigate(self->source_, false); });
  return S_OK;
}

// Ids count from 1 and a cancelled navigation uses one up too. The starting event, the completed
// event and the report carry the same id, which is how they can be paired.
void WebView::navigate(const std::wstring& uri, bool userInitiated) {
  NavigationReport report;
  report.uri = utf8(uri);
  report.id = static_cast<int64_t>(++navigations_);
  report.userInitiated = userInitiated;
  auto starting = Ref<NavigationStartingArgs>::adopt(
      new NavigationStartingArgs(uri, static_cast<uint64_t>(report.id), userInitiated));
  navigationStarting_.fire(static_cast<ICoreWebView2*>(this), starting.get());
  // A cancelled navigation still completes, as a failure, but asks for no document and leaves
  // source_ at the previous one.
  if (starting->cancelled()) {
    report.cancelled = true;
    auto completed = Ref<NavigationCompletedArgs>::adopt(new NavigationCompletedArgs(
        static_cast<uint64_t>(report.id), false, COREWEBVIEW2_WEB_ERROR_STATUS_OPERATION_CANCELED));
    navigationCompleted_.fire(static_cast<ICoreWebView2*>(this), completed.get());
    send(reportLine("navigation", report));
    return;
  }
  // Set before the document is asked for, so handlers that read the source during the request see
  // the new address, and it stays even if the document then fails.
  source_ = uri;
  // The callback may run before request returns or long after navigate has, so it owns a reference
  // to the view and its own copy of the report, which it completes.
  request(
      uri, L"GET", {}, COREWEBVIEW2_WEB_RESOURCE_CONTEXT_DOCUMENT,
      [self = Ref<WebView>(this), report](ResourceAnswer answer) mutable {
        // Only a 2xx answer is a success. A 404 put by a handler fails with status UNKNOWN, while
        // no answer at all fails with HOST_NAME_NOT_RESOLVED.
        report.success = answer.answered && answer.status >= 200 && answer.status < 300;
        // Nothing answers the page's host but the shell: unanswered, it is not found.
        const auto status = report.success || answer.answered
                                ? COREWEBVIEW2_WEB_ERROR_STATUS_UNKNOWN
                                : COREWEBVIEW2_WEB_ERROR_STATUS_HOST_NAME_NOT_RESOLVED;
        // Moves the answer away, so success and status have to be worked out before this.
        report.document = std::move(answer);
        auto completed = Ref<NavigationCompletedArgs>::adopt(
            new NavigationCompletedArgs(static_cast<uint64_t>(report.id), report.success, status));
        self->navigationCompleted_.fire(static_cast<ICoreWebView2*>(self.get()), completed.get());
        send(reportLine("navigation", report));
      });
}

// One fitting filter is enough; with no filters nothing matches and the shell sees no request.
bool WebView::matches(const std::wstring& uri, COREWEBVIEW2_WEB_RESOURCE_CONTEXT context) const {
  for (const auto& filter : filters_)
    if ((filter.context == COREWEBVIEW2_WEB_RESOURCE_CONTEXT_ALL || filter.context == context) &&
        wildcard(filter.pattern.c_str(), uri.c_str()))
      return true;
  return false;
}

void WebView::request(const std::wstring& uri, const std::wstring& method, HeaderList headers,
                      COREWEBVIEW2_WEB_RESOURCE_CONTEXT context,
                      std::function<void(ResourceAnswer)> done) {
  // Without a match, done runs inside this call with just the address filled in; filtered and
  // answered keep their false defaults.
  if (!matches(uri, context)) {
    ResourceAnswer answer;
    answer.uri = utf8(uri);
    done(std::move(answer));
    return;
  }
  auto request = Ref<Request>::adopt(new Request(uri, method, std::move(headers)));
  auto args = Ref<ResourceArgs>::adopt(new ResourceArgs(request, context, std::move(done)));
  webResourceRequested_.fire(static_cast<ICoreWebView2*>(this), args.get());
  // Must follow the firing: this ends the handlers' own turn in the count of open deferrals, so a
  // deferral completed inside one handler cannot produce the answer before the others have run.
  args->handlersDone(utf8(uri));
}

// An empty source means the current document. The result is also false when no handler is
// registered for messages, even if the settings allow them.
bool WebView::post(const std::wstring& text, const std::wstring& source) {
  if (!settings_->value("IsWebMessageEnabled") || !settings_->value("IsScriptEnabled"))
    return false;
  auto args =
      Ref<WebMessageArgs>::adopt(new WebMessageArgs(source.empty() ? source_ : source, text));
  webMessageReceived_.fire(static_cast<ICoreWebView2*>(this), args.get());
  return !webMessageReceived_.empty();
}

HRESULT WebView::AddWebResourceRequestedFilter(LPCWSTR uri,
                                               COREWEBVIEW2_WEB_RESOURCE_CONTEXT context) {
  if (!uri) return E_POINTER;
  if (wrongThread("AddWebResourceRequestedFilter")) return RPC_E_WRONG_THREAD;
  record("ICoreWebView2.AddWebResourceRequestedFilter " + quoted(uri) + " " +
         std::to_string(static_cast<int>(context)));
  // Duplicates are kept, and one Remove call erases them all.
  filters_.push_back({uri, context});
  return S_OK;
}

HRESULT WebView::RemoveWebResourceRequestedFilter(LPCWSTR uri,
                                                  COREWEBVIEW2_WEB_RESOURCE_CONTEXT context) {
  if (!uri) return E_POINTER;
  if (wrongThread("RemoveWebResourceRequestedFilter")) return RPC_E_WRONG_THREAD;
  record("ICoreWebView2.RemoveWebResourceRequestedFilter " + quoted(uri) + " " +
         std::to_string(static_cast<int>(context)));
  const size_t before = filters_.size();
  // The pattern must be equal letter for letter here, case included, unlike the matching of
  // addresses. If nothing was erased the caller gets E_INVALIDARG.
  std::erase_if(filters_,
                [&](const Filter& f) { return f.pattern == uri && f.context == context; });
  return filters_.size() < before ? S_OK : E_INVALIDARG;
}

HRESULT WebView::PostWebMessageAsJson(LPCWSTR json) {
  if (!json) return E_POINTER;
  if (wrongThread("PostWebMessageAsJson")) return RPC_E_WRONG_THREAD;
  const std::string text = utf8(json);
  // The parser owns the memory that the parsed element points into, so it must live until the text
  // has been minified below.
  simdjson::dom::parser parser;
  simdjson::dom::element parsed;
  if (parser.parse(text).get(parsed) != simdjson::SUCCESS) {
    record("ICoreWebView2.PostWebMessageAsJson E_INVALIDARG " + quoted(text));
    return E_INVALIDARG;
  }
  record("ICoreWebView2.PostWebMessageAsJson " + text);
  // One line each, whatever white space the record had.
  send("{\"posted\":" + simdjson::minify(parsed) + "}");
  return S_OK;
}

HRESULT WebView::PostWebMessageAsString(LPCWSTR text) {
  if (!text) return E_POINTER;
  if (wrongThread("PostWebMessageAsString")) return RPC_E_WRONG_THREAD;
  record("ICoreWebView2.PostWebMessageAsString " + quoted(text));
  send("{\"postedString\":" + quoted(text) + "}");
  return S_OK;
}

HRESULT WebView::ExecuteScript(LPCWSTR script, ICoreWebView2ExecuteScriptCompletedHandler* h) {
  if (!script) return E_POINTER;
  if (wrongThread("ExecuteScript")) return RPC_E_WRONG_THREAD;
  record("ICoreWebView2.ExecuteScript " + quoted(script));
  // No script runs here: every script answers null.
  if (h)
    postToUi([handler = Ref<ICoreWebView2ExecuteScriptCompletedHandler>(h)] {
      handler->Invoke(S_OK, L"null");
    });
  return S_OK;
}

HRESULT WebView::AddScriptToExecuteOnDocumentCreated(
    LPCWSTR script, ICoreWebView2AddScriptToExecuteOnDocumentCreatedCompletedHandler* h) {
  if (!script) return E_POINTER;
  if (wrongThread("AddScriptToExecuteOnDocumentCreated")) return RPC_E_WRONG_THREAD;
  record("ICoreWebView2.AddScriptToExecuteOnDocumentCreated " + quoted(script));
  if (h)
    postToUi([handler = Ref<ICoreWebView2AddScriptToExecuteOnDocumentCreatedCompletedHandler>(h)] {
      // Each script is given the same id, "1", so ids cannot tell two scripts apart.
      handler->Invoke(S_OK, L"1");
    });
  return S_OK;
}

}  // namespace standin
