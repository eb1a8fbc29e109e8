#pragma once
// The controller (ICoreWebView2Controller, Controller2 for the background colour): the web
// view's place in the shell's window.
#include "reports.h"
#include "webview.h"

namespace standin {

class Controller final : public Com<StubICoreWebView2Controller2> {
 public:
  Controller(HWND parent, Ref<WebView> view) : parent_(parent), view_(std::move(view)) {}
  WebView& view() { return *view_; }
  ControllerReport report() const;
  // The top-level window around the parent the shell gave.
  WindowReport window() const;

  HRESULT STDMETHODCALLTYPE get_IsVisible(BOOL* visible) override;
  HRESULT STDMETHODCALLTYPE put_IsVisible(BOOL visible) override;
  HRESULT STDMETHODCALLTYPE get_Bounds(RECT* bounds) override;
  HRESULT STDMETHODCALLTYPE put_Bounds(RECT bounds) override;
  HRESULT STDMETHODCALLTYPE get_ZoomFactor(double* zoom) override;
  HRESULT STDMETHODCALLTYPE put_ZoomFactor(double zoom) override;
  HRESULT STDMETHODCALLTYPE get_ParentWindow(HWND* parent) override;
  HRESULT STDMETHODCALLTYPE put_ParentWindow(HWND parent) override;
  HRESULT STDMETHODCALLTYPE NotifyParentWindowPositionChanged() override;
  HRESULT STDMETHODCALLTYPE MoveFocus(COREWEBVIEW2_MOVE_FOCUS_REASON reason) override;
  HRESULT STDMETHODCALLTYPE Close() override;
  HRESULT STDMETHODCALLTYPE get_CoreWebView2(ICoreWebView2** view) override;
  HRESULT STDMETHODCALLTYPE get_DefaultBackgroundColor(COREWEBVIEW2_COLOR* color) override;
  HRESULT STDMETHODCALLTYPE put_DefaultBackgroundColor(COREWEBVIEW2_COLOR color) override;

 private:
  // The calls it carries out must come on the UI thread and before Close.
  HRESULT refused(const char* method) const;

  HWND parent_;
  Ref<WebView> view_;
  bool visible_ = true;
  RECT bounds_{};
  double zoom_ = 1.0;
  bool closed_ = false;
  std::optional<COREWEBVIEW2_COLOR> background_;
};

}  // namespace standin
