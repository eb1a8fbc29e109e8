#include "launcher/shell/webview2/windows/window.h"

#include "launcher/base/windows/system_error.h"
#include "launcher/base/windows/utf16.h"

namespace vm::shell::webview2 {

namespace {

constexpr wchar_t kClassName[] = L"VellmarchLauncherWindow";
constexpr UINT kRunPosted = WM_APP + 1;
constexpr UINT kQuit = WM_APP + 2;
constexpr UINT kDpiChanged = 0x02E0;  // WM_DPICHANGED, which older headers lack

template <class F>
F systemCall(const wchar_t* dll, const char* name) {
  const HMODULE module = ::LoadLibraryExW(dll, nullptr, LOAD_LIBRARY_SEARCH_SYSTEM32);
  return module ? reinterpret_cast<F>(reinterpret_cast<void*>(::GetProcAddress(module, name)))
                : nullptr;
}

// The monitor's DPI where the system tells it per monitor (8.1 and later), else the screen's.
UINT monitorDpi(HMONITOR monitor) {
  using GetDpiForMonitor = HRESULT(WINAPI*)(HMONITOR, int, UINT*, UINT*);
  static const auto get = systemCall<GetDpiForMonitor>(L"shcore.dll", "GetDpiForMonitor");
  UINT x = 0, y = 0;
  if (get && SUCCEEDED(get(monitor, 0 /* MDT_EFFECTIVE_DPI */, &x, &y)) && x > 0) return x;
  HDC screen = ::GetDC(nullptr);
  const int dpi = screen ? ::GetDeviceCaps(screen, LOGPIXELSX) : 96;
  if (screen) ::ReleaseDC(nullptr, screen);
  return dpi > 0 ? static_cast<UINT>(dpi) : 96;
}

UINT windowDpi(HWND hwnd) {
  using GetDpiForWindow = UINT(WINAPI*)(HWND);
  static const auto get = systemCall<GetDpiForWindow>(L"user32.dll", "GetDpiForWindow");
  if (get)
    if (const UINT dpi = get(hwnd)) return dpi;
  return monitorDpi(::MonitorFromWindow(hwnd, MONITOR_DEFAULTTOPRIMARY));
}

}  // namespace

Result<void> Window::create(const WindowOptions& options, Events events) {
  events_ = std::move(events);
  const HINSTANCE instance = ::GetModuleHandleW(nullptr);
  background_ =
      ::CreateSolidBrush(RGB(options.background[0], options.background[1], options.background[2]));
  WNDCLASSEXW wc{};
  wc.cbSize = sizeof wc;
  wc.lpfnWndProc = &Window::procedure;
  wc.hInstance = instance;
  wc.hCursor = ::LoadCursorW(nullptr, MAKEINTRESOURCEW(32512));  // IDC_ARROW
  wc.hIcon = ::LoadIconW(instance, MAKEINTRESOURCEW(1));
  wc.hbrBackground = background_;
  wc.lpszClassName = kClassName;
  if (!::RegisterClassExW(&wc) && ::GetLastError() != ERROR_CLASS_ALREADY_EXISTS)
    return lastWindowsError("cannot register the window class");

  // Centred on the primary monitor's work area, at its DPI.
  const HMONITOR monitor = ::MonitorFromPoint(POINT{0, 0}, MONITOR_DEFAULTTOPRIMARY);
  MONITORINFO info{};
  info.cbSize = sizeof info;
  ::GetMonitorInfoW(monitor, &info);
  const UINT dpi = monitorDpi(monitor);
  const int width = MulDiv(options.width, static_cast<int>(dpi), 96);
  const int height = MulDiv(options.height, static_cast<int>(dpi), 96);
  const RECT& work = info.rcWork;
  const int x = work.left + (work.right - work.left - width) / 2;
  const int y = work.top + (work.bottom - work.top - height) / 2;

  // A popup has neither caption nor border; the system menu keeps Alt+F4 and the taskbar's
  // close, the minimise box the taskbar's minimise.
  DWORD style = WS_POPUP | WS_SYSMENU | WS_MINIMIZEBOX | WS_CLIPCHILDREN;
  if (!options.frameless) style = WS_OVERLAPPEDWINDOW & ~(WS_THICKFRAME | WS_MAXIMIZEBOX);
  if (options.resizable) style |= WS_THICKFRAME;
  const DWORD exStyle = WS_EX_APPWINDOW | (options.alwaysOnTop ? WS_EX_TOPMOST : 0);
  const std::wstring title = toUTF16Ptr(options.title);
  const HWND hwnd = ::CreateWindowExW(exStyle, kClassName, title.c_str(), style, x, y, width,
                                      height, nullptr, nullptr, instance, this);
  if (!hwnd) return lastWindowsError("cannot create the window");
  if (!options.startHidden) show();
  return {};
}

void Window::destroy() {
  if (const HWND hwnd = hwnd_.exchange(nullptr)) ::DestroyWindow(hwnd);
  {
    std::lock_guard lock(mu_);
    posted_.clear();
  }
  if (background_) ::DeleteObject(background_);
  background_ = nullptr;
}

RECT Window::clientArea() const {
  RECT r{};
  if (const HWND hwnd = hwnd_) ::GetClientRect(hwnd, &r);
  return r;
}

void Window::post(std::function<void()> fn) {
  std::lock_guard lock(mu_);
  const HWND hwnd = hwnd_;
  if (!hwnd) return;
  posted_.push_back(std::move(fn));
  ::PostMessageW(hwnd, kRunPosted, 0, 0);
}

void Window::postQuit() {
  if (const HWND hwnd = hwnd_) ::PostMessageW(hwnd, kQuit, 0, 0);
}

void Window::runPosted() {
  for (;;) {
    std::function<void()> fn;
    {
      std::lock_guard lock(mu_);
      if (posted_.empty()) return;
      fn = std::move(posted_.front());
      posted_.pop_front();
    }
    fn();
  }
}

int Window::scaled(int pixels) const {
  return MulDiv(pixels, static_cast<int>(windowDpi(hwnd_)), 96);
}

void Window::show() {
  const HWND hwnd = hwnd_;
  if (!hwnd) return;
  ::ShowWindow(hwnd, ::IsIconic(hwnd) ? SW_RESTORE : SW_SHOW);
  ::SetWindowPos(hwnd, HWND_TOP, 0, 0, 0, 0, SWP_NOMOVE | SWP_NOSIZE);
  ::SetForegroundWindow(hwnd);
}

void Window::hide() {
  if (const HWND hwnd = hwnd_) ::ShowWindow(hwnd, SW_HIDE);
}

void Window::minimise() {
  if (const HWND hwnd = hwnd_) ::ShowWindow(hwnd, SW_MINIMIZE);
}

void Window::setSize(int width, int height) {
  if (const HWND hwnd = hwnd_)
    ::SetWindowPos(hwnd, nullptr, 0, 0, scaled(width), scaled(height),
                   SWP_NOMOVE | SWP_NOZORDER | SWP_NOACTIVATE);
}

void Window::setPosition(int x, int y) {
  if (const HWND hwnd = hwnd_)
    ::SetWindowPos(hwnd, nullptr, scaled(x), scaled(y), 0, 0,
                   SWP_NOSIZE | SWP_NOZORDER | SWP_NOACTIVATE);
}

void Window::startDrag() {
  const HWND hwnd = hwnd_;
  // Only while the button is still held: a move begun after the release would stick to the
  // pointer until the next click.
  const int button = ::GetSystemMetrics(SM_SWAPBUTTON) ? VK_RBUTTON : VK_LBUTTON;
  if (!hwnd || !(::GetAsyncKeyState(button) & 0x8000)) return;
  // The web view's window holds the mouse; the caption press starts the system's move loop,
  // posted so that the loop runs from the message loop, not inside a web view callback.
  ::ReleaseCapture();
  ::PostMessageW(hwnd, WM_NCLBUTTONDOWN, HTCAPTION, 0);
}

LRESULT CALLBACK Window::procedure(HWND hwnd, UINT message, WPARAM w, LPARAM l) {
  if (message == WM_NCCREATE) {
    auto* self = static_cast<Window*>(reinterpret_cast<CREATESTRUCTW*>(l)->lpCreateParams);
    self->hwnd_ = hwnd;
    ::SetWindowLongPtrW(hwnd, GWLP_USERDATA, reinterpret_cast<LONG_PTR>(self));
  }
  auto* self = reinterpret_cast<Window*>(::GetWindowLongPtrW(hwnd, GWLP_USERDATA));
  if (!self || self->hwnd_ != hwnd) return ::DefWindowProcW(hwnd, message, w, l);
  return self->handle(message, w, l);
}

LRESULT Window::handle(UINT message, WPARAM w, LPARAM l) {
  const HWND hwnd = hwnd_;
  switch (message) {
    case kRunPosted:
      runPosted();
      return 0;
    case kQuit:
      ::PostQuitMessage(0);
      return 0;
    case WM_CLOSE:
      // The window goes after the loop, not with the request.
      if (events_.closeRequested) events_.closeRequested();
      return 0;
    case WM_SIZE:
      if (events_.resized) events_.resized();
      return 0;
    case WM_MOVE:
      if (events_.moved) events_.moved();
      return 0;
    case kDpiChanged: {
      // Moved to a monitor of another DPI: the size the system proposes keeps the page's.
      const RECT* r = reinterpret_cast<const RECT*>(l);
      ::SetWindowPos(hwnd, nullptr, r->left, r->top, r->right - r->left, r->bottom - r->top,
                     SWP_NOZORDER | SWP_NOACTIVATE);
      return 0;
    }
    default:
      return ::DefWindowProcW(hwnd, message, w, l);
  }
}

}  // namespace vm::shell::webview2
