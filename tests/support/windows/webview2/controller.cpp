/*
 * Keeps the state the shell sets on the web view's controller and logs the calls that set it, so
 * that a test can check both. Calls that change something pass through refused first, then are
 * recorded, then stored; the getters answer from the stored values. report and window turn that
 * state, and the real top-level window around the parent, into the snapshot sent to the test.
 */
#include "controller.h"

#include "control.h"
#include "ui_thread.h"

namespace standin {

// The thread is checked first, so a call from the wrong thread answers RPC_E_WRONG_THREAD even
// after Close. Each refusal is logged here, and callers return it without touching their state.
HRESULT Controller::refused(const char* method) const {
  if (!onUiThread()) {
    record(std::string("ICoreWebView2Controller.") + method + " RPC_E_WRONG_THREAD");
    return RPC_E_WRONG_THREAD;
  }
  if (closed_) {
    record(std::string("ICoreWebView2Controller.") + method + " after Close");
    return HRESULT_FROM_WIN32(ERROR_INVALID_STATE);
  }
  return S_OK;
}

ControllerReport Controller::report() const {
  ControllerReport r;
  r.visible = visible_;
  r.bounds = {bounds_.left, bounds_.top, bounds_.right, bounds_.bottom};
  r.closed = closed_;
  // Packed as ARGB: A 255, R 16, G 32, B 48 gives 0xFF102030. The bytes are widened before the
  // shift because 255 << 24 does not fit an int. With no colour set, the field is left alone.
  if (background_)
    r.background = (uint32_t{background_->A} << 24) | (uint32_t{background_->R} << 16) |
                   (uint32_t{background_->G} << 8) | background_->B;
  return r;
}

WindowReport Controller::window() const {
  WindowReport r;
  // A parent that has been destroyed has no root window; the report then goes back as constructed.
  const HWND top = ::GetAncestor(parent_, GA_ROOT);
  if (!top || !::IsWindow(top)) return r;
  r.handle = static_cast<int64_t>(reinterpret_cast<intptr_t>(top));
  r.exists = true;
  r.visible = ::IsWindowVisible(top);
  r.minimised = ::IsIconic(top);
  // Going through uint32_t avoids sign extension: a style with the top bit set, such as WS_POPUP,
  // is reported as 2147483648 and not as a negative number.
  r.style = static_cast<int64_t>(static_cast<uint32_t>(::GetWindowLongW(top, GWL_STYLE)));
  r.exStyle = static_cast<int64_t>(static_cast<uint32_t>(::GetWindowLongW(top, GWL_EXSTYLE)));
  RECT rect{};
  ::GetWindowRect(top, &rect);
  r.x = rect.left;
  r.y = rect.top;
  r.width = rect.right - rect.left;
  r.height = rect.bottom - rect.top;
  return r;
}

// Like the other getters here, this skips refused, so it answers on any thread and after Close.
HRESULT Controller::get_IsVisible(BOOL* visible) {
  if (!visible) return E_POINTER;
  *visible = visible_;
  return S_OK;
}

HRESULT Controller::put_IsVisible(BOOL visible) {
  if (HRESULT hr = refused("put_IsVisible"); FAILED(hr)) return hr;
  record(std::string("ICoreWebView2Controller.put_IsVisible ") + (visible ? "1" : "0"));
  visible_ = visible != FALSE;
  return S_OK;
}

HRESULT Controller::get_Bounds(RECT* bounds) {
  if (!bounds) return E_POINTER;
  *bounds = bounds_;
  return S_OK;
}

HRESULT Controller::put_Bounds(RECT bounds) {
  if (HRESULT hr = refused("put_Bounds"); FAILED(hr)) return hr;
  record("ICoreWebView2Controller.put_Bounds " + std::to_string(bounds.left) + " " +
         std::to_string(bounds.top) + " " + std::to_string(bounds.right) + " " +
         std::to_string(bounds.bottom));
  bounds_ = bounds;
  return S_OK;
}

HRESULT Controller::get_ZoomFactor(double* zoom) {
  if (!zoom) return E_POINTER;
  *zoom = zoom_;
  return S_OK;
}

HRESULT Controller::put_ZoomFactor(double zoom) {
  if (HRESULT hr = refused("put_ZoomFactor"); FAILED(hr)) return hr;
  record("ICoreWebView2Controller.put_ZoomFactor " + std::to_string(zoom));
  zoom_ = zoom;
  return S_OK;
}

HRESULT Controller::get_ParentWindow(HWND* parent) {
  if (!parent) return E_POINTER;
  *parent = parent_;
  return S_OK;
}

HRESULT Controller::put_ParentWindow(HWND parent) {
  if (HRESULT hr = refused("put_ParentWindow"); FAILED(hr)) return hr;
  record("ICoreWebView2Controller.put_ParentWindow");
  // From here on, window() describes the top-level window around the new parent.
  parent_ = parent;
  return S_OK;
}

HRESULT Controller::NotifyParentWindowPositionChanged() {
  // Changes nothing and is logged only when refused.
  return refused("NotifyParentWindowPositionChanged");
}

HRESULT Controller::MoveFocus(COREWEBVIEW2_MOVE_FOCUS_REASON reason) {
  if (HRESULT hr = refused("MoveFocus"); FAILED(hr)) return hr;
  record("ICoreWebView2Controller.MoveFocus " + std::to_string(static_cast<int>(reason)));
  return S_OK;
}

HRESULT Controller::Close() {
  // A second Close is refused as an invalid state, so the log holds at most one plain Close line
  // for a controller.
  if (HRESULT hr = refused("Close"); FAILED(hr)) return hr;
  record("ICoreWebView2Controller.Close");
  // Only the flag changes: the view's reference is kept, so get_CoreWebView2 and report still
  // work.
  closed_ = true;
  return S_OK;
}

// The caller receives a reference of its own and must release it.
HRESULT Controller::get_CoreWebView2(ICoreWebView2** view) {
  if (!view) return E_POINTER;
  *view = view_.copy();
  return S_OK;
}

// Answers opaque white until a colour has been accepted.
HRESULT Controller::get_DefaultBackgroundColor(COREWEBVIEW2_COLOR* color) {
  if (!color) return E_POINTER;
  *color = background_.value_or(COREWEBVIEW2_COLOR{255, 255, 255, 255});
  return S_OK;
}

HRESULT Controller::put_DefaultBackgroundColor(COREWEBVIEW2_COLOR color) {
  if (HRESULT hr = refused("put_DefaultBackgroundColor"); FAILED(hr)) return hr;
  // Built before the alpha check because both outcomes log it. The order is R G B A, so opaque red
  // reads "255 0 0 255".
  const std::string rgba = std::to_string(color.R) + " " + std::to_string(color.G) + " " +
                           std::to_string(color.B) + " " + std::to_string(color.A);
  // The runtime takes an opaque or a transparent colour, nothing between.
  if (color.A != 0 && color.A != 255) {
    record("ICoreWebView2Controller2.put_DefaultBackgroundColor E_INVALIDARG " + rgba);
    return E_INVALIDARG;
  }
  record("ICoreWebView2Controller2.put_DefaultBackgroundColor " + rgba);
  background_ = color;
  return S_OK;
}

}  // namespace standin
