#include "launcher/shell/webview2/windows/web_view.h"

#include <shlwapi.h>

#include <cstdio>

#include "launcher/base/windows/utf16.h"
#include "launcher/net/http_message.h"
#include "launcher/shell/bridge_protocol.h"
#include "launcher/shell/page_origin.h"
#include "launcher/shell/page_response.h"
#include "launcher/shell/webview2/page_address.h"
#include "launcher/shell/webview2/windows/environment_options.h"

namespace vm::shell::webview2 {

namespace {

constexpr int kMaxRestarts = 3;
constexpr char kRendererArguments[] = "--disable-features=RendererCodeIntegrity";

std::string hresultText(const char* what, HRESULT hr) {
  char code[16];
  std::snprintf(code, sizeof code, "0x%08lX", static_cast<unsigned long>(hr));
  return std::string(what) + " (" + code + ")";
}

std::string textOf(const CoText& t) {
  return fromUTF16(t.get());
}

}  // namespace

void WebView::start(HWND parent, const ReadyRuntime& runtime, PageFiles files,
                    const uint8_t background[4], Events events) {
  parent_ = parent;
  files_ = std::move(files);
  events_ = std::move(events);
  // The view takes only an opaque or a clear background; a clear one shows the window's own
  // colour beneath it.
  const BYTE alpha = background[3] == 255 ? 255 : 0;
  background_ = {alpha, background[0], background[1], background[2]};

  const bool fixed = !runtime.browserFolder.empty();
  // The fixed runtime's renderer is not signed as code integrity would ask of it.
  auto options = makeEnvironmentOptions(fixed ? toUTF16Ptr(kRendererArguments) : std::wstring(),
                                        toUTF16Ptr(kMinimumRuntimeVersion));
  const std::wstring folder = toUTF16Ptr(runtime.browserFolder);
  auto done = makeHandler<ICoreWebView2CreateCoreWebView2EnvironmentCompletedHandler>(
      IID_ICoreWebView2CreateCoreWebView2EnvironmentCompletedHandler,
      [this](HRESULT result, ICoreWebView2Environment* environment) {
        return onEnvironment(result, environment);
      });
  const HRESULT hr =
      runtime.loader.create(fixed ? folder.c_str() : nullptr, nullptr, options.get(), done.get());
  if (FAILED(hr)) events_.failed(hresultText("cannot start the WebView2 runtime", hr));
}

HRESULT WebView::onEnvironment(HRESULT result, ICoreWebView2Environment* environment) {
  if (closed_) return S_OK;
  if (FAILED(result) || !environment) {
    events_.failed(hresultText("cannot start the WebView2 runtime", result));
    return S_OK;
  }
  environment_ = Com<ICoreWebView2Environment>::share(environment);
  auto done = makeHandler<ICoreWebView2CreateCoreWebView2ControllerCompletedHandler>(
      IID_ICoreWebView2CreateCoreWebView2ControllerCompletedHandler,
      [this](HRESULT r, ICoreWebView2Controller* controller) {
        return onController(r, controller);
      });
  const HRESULT hr = environment_->CreateCoreWebView2Controller(parent_, done.get());
  if (FAILED(hr)) events_.failed(hresultText("cannot create the web view", hr));
  return S_OK;
}

HRESULT WebView::onController(HRESULT result, ICoreWebView2Controller* controller) {
  if (closed_) {
    if (controller) controller->Close();
    return S_OK;
  }
  if (FAILED(result) || !controller) {
    events_.failed(hresultText("cannot create the web view", result));
    return S_OK;
  }
  controller_ = Com<ICoreWebView2Controller>::share(controller);
  if (FAILED(controller_->get_CoreWebView2(view_.put())) || !view_) {
    events_.failed("the web view has no content");
    return S_OK;
  }
  configure();
  watch();
  RECT area{};
  ::GetClientRect(parent_, &area);
  fit(area);
  controller_->put_IsVisible(TRUE);
  view_->Navigate(toUTF16Ptr(kPageStart).c_str());
  events_.ready();
  return S_OK;
}

void WebView::configure() {
  if (auto c2 = controller_.query<ICoreWebView2Controller2>(IID_ICoreWebView2Controller2))
    c2->put_DefaultBackgroundColor(background_);
  Com<ICoreWebView2Settings> settings;
  if (FAILED(view_->get_Settings(settings.put())) || !settings) return;
  settings->put_AreDefaultContextMenusEnabled(FALSE);
  settings->put_AreDevToolsEnabled(FALSE);
  settings->put_IsStatusBarEnabled(FALSE);
  settings->put_IsZoomControlEnabled(FALSE);
  settings->put_IsWebMessageEnabled(TRUE);
  // No reload, find or print by key: the page is the launcher's window, not a document.
  if (auto s3 = settings.query<ICoreWebView2Settings3>(IID_ICoreWebView2Settings3))
    s3->put_AreBrowserAcceleratorKeysEnabled(FALSE);
  if (auto s5 = settings.query<ICoreWebView2Settings5>(IID_ICoreWebView2Settings5))
    s5->put_IsPinchZoomEnabled(FALSE);
  if (auto s6 = settings.query<ICoreWebView2Settings6>(IID_ICoreWebView2Settings6))
    s6->put_IsSwipeNavigationEnabled(FALSE);
}

void WebView::watch() {
  EventRegistrationToken token{};
  view_->AddWebResourceRequestedFilter(toUTF16Ptr(kPageFilter).c_str(),
                                       COREWEBVIEW2_WEB_RESOURCE_CONTEXT_ALL);
  view_->add_WebResourceRequested(
      makeHandler<ICoreWebView2WebResourceRequestedEventHandler>(
          IID_ICoreWebView2WebResourceRequestedEventHandler,
          [this](ICoreWebView2*, ICoreWebView2WebResourceRequestedEventArgs* args) {
            answerResource(args);
            return S_OK;
          })
          .get(),
      &token);

  // Foreign addresses never load in the launcher's window; links the player chose go to the
  // system browser instead.
  auto refuseForeign = [this](bool topLevel) {
    return makeHandler<ICoreWebView2NavigationStartingEventHandler>(
        IID_ICoreWebView2NavigationStartingEventHandler,
        [this, topLevel](ICoreWebView2*, ICoreWebView2NavigationStartingEventArgs* args) {
          CoText uri;
          args->get_Uri(uri.put());
          const std::string address = textOf(uri);
          if (isOwnAddress(address, kPageOrigin)) return S_OK;
          args->put_Cancel(TRUE);
          BOOL chosen = FALSE;
          args->get_IsUserInitiated(&chosen);
          if (topLevel && chosen && isWebAddress(address)) events_.openExternally(address);
          return S_OK;
        });
  };
  view_->add_NavigationStarting(refuseForeign(true).get(), &token);
  view_->add_FrameNavigationStarting(refuseForeign(false).get(), &token);
  view_->add_NewWindowRequested(
      makeHandler<ICoreWebView2NewWindowRequestedEventHandler>(
          IID_ICoreWebView2NewWindowRequestedEventHandler,
          [this](ICoreWebView2*, ICoreWebView2NewWindowRequestedEventArgs* args) {
            args->put_Handled(TRUE);  // no window of the runtime's own
            CoText uri;
            args->get_Uri(uri.put());
            const std::string address = textOf(uri);
            if (isWebAddress(address) && !isOwnAddress(address, kPageOrigin))
              events_.openExternally(address);
            return S_OK;
          })
          .get(),
      &token);

  view_->add_NavigationCompleted(
      makeHandler<ICoreWebView2NavigationCompletedEventHandler>(
          IID_ICoreWebView2NavigationCompletedEventHandler,
          [this](ICoreWebView2*, ICoreWebView2NavigationCompletedEventArgs* args) {
            BOOL success = FALSE;
            args->get_IsSuccess(&success);
            if (success && showsOwnPage()) events_.pageLoaded();
            return S_OK;
          })
          .get(),
      &token);

  view_->add_WebMessageReceived(
      makeHandler<ICoreWebView2WebMessageReceivedEventHandler>(
          IID_ICoreWebView2WebMessageReceivedEventHandler,
          [this](ICoreWebView2*, ICoreWebView2WebMessageReceivedEventArgs* args) {
            // Only the launcher's own page may reach the backend.
            CoText source;
            args->get_Source(source.put());
            if (closed_ || !isOwnAddress(textOf(source), kPageOrigin)) return S_OK;
            CoText text;
            if (FAILED(args->TryGetWebMessageAsString(text.put())) || !text)
              events_.message(std::nullopt);
            else
              events_.message(textOf(text));
            return S_OK;
          })
          .get(),
      &token);

  // A crashed page would leave a frameless window without any way to use or close it.
  view_->add_ProcessFailed(
      makeHandler<ICoreWebView2ProcessFailedEventHandler>(
          IID_ICoreWebView2ProcessFailedEventHandler,
          [this](ICoreWebView2*, ICoreWebView2ProcessFailedEventArgs* args) {
            COREWEBVIEW2_PROCESS_FAILED_KIND kind{};
            args->get_ProcessFailedKind(&kind);
            if (closed_) return S_OK;
            if (kind == COREWEBVIEW2_PROCESS_FAILED_KIND_BROWSER_PROCESS_EXITED) {
              events_.browserGone();
            } else if ((kind == COREWEBVIEW2_PROCESS_FAILED_KIND_RENDER_PROCESS_EXITED ||
                        kind == COREWEBVIEW2_PROCESS_FAILED_KIND_RENDER_PROCESS_UNRESPONSIVE) &&
                       ++restarts_ <= kMaxRestarts) {
              view_->Reload();
            }
            return S_OK;
          })
          .get(),
      &token);
}

void WebView::answerResource(ICoreWebView2WebResourceRequestedEventArgs* args) {
  Com<ICoreWebView2WebResourceRequest> request;
  if (FAILED(args->get_Request(request.put())) || !request) return;
  CoText uri, method;
  request->get_Uri(uri.put());
  request->get_Method(method.put());
  std::optional<std::string> range;
  Com<ICoreWebView2HttpRequestHeaders> headers;
  BOOL hasRange = FALSE;
  if (SUCCEEDED(request->get_Headers(headers.put())) && headers &&
      SUCCEEDED(headers->Contains(L"Range", &hasRange)) && hasRange) {
    CoText value;
    if (SUCCEEDED(headers->GetHeader(L"Range", value.put()))) range = textOf(value);
  }

  const auto path = pagePathOf(textOf(uri));
  const std::string verb = textOf(method);
  PageResponse page;
  if (path) {
    page = answerPageRequest(files_, verb, *path, range ? &*range : nullptr);
  } else {
    page.status = 404;
  }
  std::string head;
  for (const auto& [name, value] : page.headers) head += name + ": " + value + "\r\n";
  if (!page.contentType.empty()) head += "Content-Type: " + page.contentType + "\r\n";
  head += "Content-Length: " + std::to_string(page.body.size()) + "\r\n";

  // The stream holds a copy: the view may read it after this handler has returned.
  Com<IStream> body;
  if (verb != "HEAD" && !page.body.empty())
    *body.put() = ::SHCreateMemStream(reinterpret_cast<const BYTE*>(page.body.data()),
                                      static_cast<UINT>(page.body.size()));
  Com<ICoreWebView2WebResourceResponse> response;
  const std::string reason(reasonPhrase(page.status));
  if (SUCCEEDED(environment_->CreateWebResourceResponse(body.get(), page.status,
                                                        toUTF16Ptr(reason).c_str(),
                                                        toUTF16Ptr(head).c_str(), response.put())))
    args->put_Response(response.get());
}

bool WebView::showsOwnPage() {
  CoText source;
  return view_ && SUCCEEDED(view_->get_Source(source.put())) &&
         isOwnAddress(textOf(source), kPageOrigin);
}

void WebView::fit(const RECT& area) {
  if (controller_) controller_->put_Bounds(area);
}

void WebView::windowMoved() {
  if (controller_) controller_->NotifyParentWindowPositionChanged();
}

void WebView::postJson(const std::string& record) {
  if (view_ && !closed_) view_->PostWebMessageAsJson(toUTF16Ptr(record).c_str());
}

void WebView::reload() {
  if (view_ && !closed_) view_->Reload();
}

void WebView::close() {
  closed_ = true;
  if (controller_) controller_->Close();
  view_.reset();
  controller_.reset();
  environment_.reset();
}

}  // namespace vm::shell::webview2
