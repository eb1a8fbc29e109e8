#include "launcher/shell/gtk/desktop_shell.h"

#include <glib-unix.h>
#include <gtk/gtk.h>
#include <signal.h>
#include <webkit2/webkit2.h>

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <mutex>
#include <optional>

#include "launcher/base/task_group.h"
#include "launcher/shell/asset_server.h"
#include "launcher/shell/bridge_endpoint.h"
#include "launcher/shell/bridge_protocol.h"
#include "launcher/shell/gtk/compositing.h"
#include "launcher/shell/gtk/folder_chooser.h"
#include "launcher/shell/gtk/main_loop.h"
#include "launcher/shell/open_url.h"
#include "launcher/shell/page_origin.h"

namespace vm::shell {

namespace {

constexpr char kHandlerName[] = "vellmarch";
constexpr char kShellMarkScript[] = "window.__vellmarchShell = \"desktop\";";

// One folder dialog's answer, handed from the main loop to the waiting worker.
struct PickerAnswer {
  std::mutex mu;
  std::condition_variable cv;
  std::optional<Result<std::string>> value;

  void set(Result<std::string> r) {
    std::lock_guard lock(mu);
    if (!value) value = std::move(r);
    cv.notify_all();
  }
};

// The last mouse button press inside the view, from which the page may start a window move.
struct ButtonPress {
  bool down = false;
  guint button = 0;
  gint rootX = 0;
  gint rootY = 0;
  guint32 time = 0;
};

class DesktopCore : public ShellContext, public WindowOperations {
 public:
  Result<void> run(const WindowOptions& options, PageFiles files, CallHandler calls, Hooks hooks) {
    chooseCompositingMode();
    if (!gtk_init_check(nullptr, nullptr))
      return makeError("desktop shell: cannot open the display");
    // WebKit starts threads that unblock every signal, so a SIGTERM can land outside the
    // process's signal thread and would end the process without a shutdown. A handler makes it
    // a close request wherever it lands.
    for (int sig : {SIGINT, SIGTERM}) g_unix_signal_add(sig, &DesktopCore::onQuitSignal, this);
    endpoint_ = std::make_unique<BridgeEndpoint>(*this, std::move(calls));
    hooks_ = std::move(hooks);
    assets_ = std::make_unique<AssetServer>(std::move(files));
    if (auto port = assets_->start(0); !port) return port.error();
    origin_ = assets_->origin();

    buildWindow(options);
    buildView(options);
    webkit_web_view_load_uri(view_, (origin_ + "/").c_str());
    if (!tasks_.start([this] { hooks_.startup(*this); })) hooks_.startup(*this);

    loop_ = g_main_loop_new(nullptr, FALSE);
    if (!quit_) g_main_loop_run(loop_);

    // The backend's long work is told first, while the window goes.
    if (hooks_.stop) hooks_.stop();
    closed_ = true;
    if (picker_) gtk_dialog_response(GTK_DIALOG(picker_), GTK_RESPONSE_CANCEL);
    gtk_widget_destroy(window_);
    window_ = nullptr;
    view_ = nullptr;
    // Let the window system see the window go before the shutdown work starts; bounded, as
    // the web view's timers may keep the context busy.
    for (int i = 0; i < 100 && g_main_context_pending(nullptr); ++i)
      g_main_context_iteration(nullptr, FALSE);
    const auto deadline = std::chrono::steady_clock::now() + kQuitWait;
    endpoint_->waitForCalls(deadline);
    tasks_.waitUntil(deadline);
    assets_->stop(deadline);
    hooks_.shutdown(*this);
    return {};
  }

  void requestQuit() {
    quit_ = true;
    runOnMainLoop([this] {
      if (loop_) g_main_loop_quit(loop_);
    });
  }

  // ---- ShellContext: called from any thread, carried out on the main loop.
  void showWindow() override {
    runOnMainLoop([this] { present(); });
  }
  void hideWindow() override {
    runOnMainLoop([this] {
      if (window_) gtk_widget_hide(window_);
    });
  }
  void reloadPage() override {
    runOnMainLoop([this] {
      if (view_) webkit_web_view_reload(view_);
    });
  }
  void emit(std::string_view name, std::string payloadJson) override {
    deliver(encodeEvent(name, payloadJson));
  }

  Result<std::string> pickFolder(const std::string& title,
                                 const std::string& startFolder) override {
    // One dialog at a time, as a modal dialog is.
    std::lock_guard serial(pickerSerial_);
    if (closed_) return std::string();
    auto answer = std::make_shared<PickerAnswer>();
    runOnMainLoop([this, answer, title, startFolder] {
      if (closed_ || !window_) return answer->set(std::string());
      picker_ = showFolderChooser(GTK_WINDOW(window_), title, startFolder, [this, answer](auto r) {
        picker_ = nullptr;
        answer->set(std::move(r));
      });
    });
    std::unique_lock lock(answer->mu);
    // The loop may end before it ever shows the dialog: then the answer is "cancelled".
    while (!answer->value) {
      if (closed_) return std::string();
      answer->cv.wait_for(lock, std::chrono::milliseconds(100));
    }
    return std::move(*answer->value);
  }

 private:
  void buildWindow(const WindowOptions& options) {
    window_ = gtk_window_new(GTK_WINDOW_TOPLEVEL);
    GtkWindow* w = GTK_WINDOW(window_);
    gtk_window_set_title(w, options.title.c_str());
    gtk_window_set_default_size(w, options.width, options.height);
    gtk_window_set_decorated(w, !options.frameless);
    gtk_window_set_position(w, GTK_WIN_POS_CENTER);
    gtk_window_set_keep_above(w, options.alwaysOnTop);
    if (options.fullscreen) gtk_window_fullscreen(w);
    hideOnClose_ = options.hideOnClose;
    resizable_ = options.resizable;
    g_signal_connect(window_, "delete-event", G_CALLBACK(&DesktopCore::onDeleteEvent), this);
  }

  void buildView(const WindowOptions& options) {
    WebKitUserContentManager* content = webkit_user_content_manager_new();
    g_signal_connect(content, "script-message-received::vellmarch",
                     G_CALLBACK(&DesktopCore::onScriptMessage), this);
    webkit_user_content_manager_register_script_message_handler(content, kHandlerName);
    WebKitUserScript* mark =
        webkit_user_script_new(kShellMarkScript, WEBKIT_USER_CONTENT_INJECT_TOP_FRAME,
                               WEBKIT_USER_SCRIPT_INJECT_AT_DOCUMENT_START, nullptr, nullptr);
    webkit_user_content_manager_add_script(content, mark);
    webkit_user_script_unref(mark);

    // Nothing of the page needs to outlive the process: no disk cache or storage to go stale.
    WebKitWebContext* context = webkit_web_context_new_ephemeral();
    view_ = WEBKIT_WEB_VIEW(g_object_new(WEBKIT_TYPE_WEB_VIEW, "web-context", context,
                                         "user-content-manager", content, nullptr));
    g_object_unref(context);
    g_object_unref(content);

    WebKitSettings* settings = webkit_web_view_get_settings(view_);
    webkit_settings_set_enable_developer_extras(settings, FALSE);
    webkit_settings_set_enable_back_forward_navigation_gestures(settings, FALSE);
    webkit_settings_set_javascript_can_open_windows_automatically(settings, FALSE);
    webkit_settings_set_media_playback_requires_user_gesture(settings, FALSE);

    const GdkRGBA background = {options.background[0] / 255.0, options.background[1] / 255.0,
                                options.background[2] / 255.0, options.background[3] / 255.0};
    webkit_web_view_set_background_color(view_, &background);

    GtkWidget* widget = GTK_WIDGET(view_);
    g_signal_connect(view_, "context-menu", G_CALLBACK(&DesktopCore::onContextMenu), this);
    g_signal_connect(view_, "decide-policy", G_CALLBACK(&DesktopCore::onDecidePolicy), this);
    g_signal_connect(view_, "load-changed", G_CALLBACK(&DesktopCore::onLoadChanged), this);
    g_signal_connect(view_, "load-failed", G_CALLBACK(&DesktopCore::onLoadFailed), this);
    g_signal_connect(view_, "web-process-terminated",
                     G_CALLBACK(&DesktopCore::onWebProcessTerminated), this);
    g_signal_connect(widget, "button-press-event", G_CALLBACK(&DesktopCore::onButton), this);
    g_signal_connect(widget, "button-release-event", G_CALLBACK(&DesktopCore::onButton), this);
    gtk_container_add(GTK_CONTAINER(window_), widget);
    gtk_widget_show(widget);
    applySize(options.width, options.height);
  }

  // ---- main loop only
  // GTK's own non-resizable mode pins the window to the web view's current size, so a resize
  // from the page could never shrink it. Equal minimum and maximum hints keep the player from
  // resizing just as well and follow every size the page sets.
  void applySize(int width, int height) {
    if (!resizable_) {
      GdkGeometry fixed = {};
      fixed.min_width = fixed.max_width = width;
      fixed.min_height = fixed.max_height = height;
      gtk_window_set_geometry_hints(
          GTK_WINDOW(window_), nullptr, &fixed,
          static_cast<GdkWindowHints>(GDK_HINT_MIN_SIZE | GDK_HINT_MAX_SIZE));
    }
    gtk_window_resize(GTK_WINDOW(window_), width, height);
  }

  void present() {
    if (!window_) return;
    gtk_widget_show(window_);
    gtk_window_deiconify(GTK_WINDOW(window_));
    gtk_window_present(GTK_WINDOW(window_));
  }

  void deliver(std::string record) {
    if (closed_) return;
    runOnMainLoop([this, record = std::move(record)] {
      if (closed_ || !view_) return;
      // A page that has no receiver yet drops the record: nothing is queued for later.
      const std::string script =
          "if (typeof window.__vellmarchReceive === 'function') window.__vellmarchReceive(" +
          record + ");";
      webkit_web_view_evaluate_javascript(view_, script.c_str(), static_cast<gssize>(script.size()),
                                          nullptr, nullptr, nullptr, nullptr, nullptr);
    });
  }

  // Page operations run here on the main loop; bound methods on tasks of their own, since a
  // call may take minutes.
  void onMessage(const std::string& text) {
    endpoint_->dispatch(text, [this](std::string answer) { deliver(std::move(answer)); });
  }

  // ---- WindowOperations (main loop, from onMessage)
  void show() override { present(); }
  void hide() override {
    if (window_) gtk_widget_hide(window_);
  }
  void minimise() override { gtk_window_iconify(GTK_WINDOW(window_)); }
  void setSize(int width, int height) override { applySize(width, height); }
  void setPosition(int x, int y) override { gtk_window_move(GTK_WINDOW(window_), x, y); }
  void quit() override { requestQuit(); }
  void openURL(const std::string& url) override { openWithDesktop(tasks_, url); }
  void startDrag() override {
    // Only while the button is still held: a move begun after the release would stick to the
    // pointer until the next click.
    if (!press_.down) return;
    press_.down = false;
    gtk_window_begin_move_drag(GTK_WINDOW(window_), static_cast<gint>(press_.button), press_.rootX,
                               press_.rootY, press_.time);
  }
  // Page loads are seen by WebKit itself here ("load-changed").
  void domReady() override {}

  bool ownPageShown() const {
    const gchar* uri = view_ ? webkit_web_view_get_uri(view_) : nullptr;
    return uri && isOwnAddress(uri, origin_);
  }

  // ---- signal handlers (main loop)
  static gboolean onQuitSignal(gpointer self) {
    static_cast<DesktopCore*>(self)->requestQuit();
    return G_SOURCE_CONTINUE;
  }

  static gboolean onDeleteEvent(GtkWidget* widget, GdkEvent*, gpointer self) {
    auto* core = static_cast<DesktopCore*>(self);
    if (core->hideOnClose_) {
      gtk_widget_hide(widget);
    } else {
      core->requestQuit();
    }
    return TRUE;  // the window is destroyed after the loop, not by the close request
  }

  static void onScriptMessage(WebKitUserContentManager*, WebKitJavascriptResult* result,
                              gpointer self) {
    auto* core = static_cast<DesktopCore*>(self);
    // Only the launcher's own page may reach the backend.
    if (core->closed_ || !core->ownPageShown()) return;
    JSCValue* value = webkit_javascript_result_get_js_value(result);
    if (!jsc_value_is_string(value)) {
      core->deliver(encodeAnswer("null", {false, "call is not a JSON text"}));
      return;
    }
    gchar* text = jsc_value_to_string(value);
    const std::string message = text ? text : "";
    g_free(text);
    core->onMessage(message);
  }

  static gboolean onContextMenu(WebKitWebView*, WebKitContextMenu*, GdkEvent*, WebKitHitTestResult*,
                                gpointer) {
    return TRUE;
  }

  static gboolean onDecidePolicy(WebKitWebView*, WebKitPolicyDecision* decision,
                                 WebKitPolicyDecisionType type, gpointer self) {
    auto* core = static_cast<DesktopCore*>(self);
    if (type == WEBKIT_POLICY_DECISION_TYPE_RESPONSE) return FALSE;
    WebKitNavigationAction* action = webkit_navigation_policy_decision_get_navigation_action(
        WEBKIT_NAVIGATION_POLICY_DECISION(decision));
    const gchar* raw = webkit_uri_request_get_uri(webkit_navigation_action_get_request(action));
    const std::string uri = raw ? raw : "";
    if (type == WEBKIT_POLICY_DECISION_TYPE_NAVIGATION_ACTION && isOwnAddress(uri, core->origin_)) {
      webkit_policy_decision_use(decision);
      return TRUE;
    }
    // Foreign addresses never load in the launcher's window; links the player chose go to the
    // system browser instead.
    const bool chosen = type == WEBKIT_POLICY_DECISION_TYPE_NEW_WINDOW_ACTION ||
                        (webkit_navigation_action_get_navigation_type(action) ==
                             WEBKIT_NAVIGATION_TYPE_LINK_CLICKED &&
                         webkit_navigation_action_is_user_gesture(action));
    if (chosen && isWebAddress(uri) && !isOwnAddress(uri, core->origin_))
      openWithDesktop(core->tasks_, uri);
    webkit_policy_decision_ignore(decision);
    return TRUE;
  }

  static void onLoadChanged(WebKitWebView*, WebKitLoadEvent event, gpointer self) {
    auto* core = static_cast<DesktopCore*>(self);
    if (event == WEBKIT_LOAD_STARTED) core->loadFailed_ = false;
    if (event != WEBKIT_LOAD_FINISHED || core->loadFailed_ || !core->ownPageShown()) return;
    (void)core->tasks_.start([core] { core->hooks_.domready(*core); });
  }

  static gboolean onLoadFailed(WebKitWebView*, WebKitLoadEvent, gchar*, GError*, gpointer self) {
    static_cast<DesktopCore*>(self)->loadFailed_ = true;
    return FALSE;
  }

  // A crashed page would leave a frameless window without any way to use or close it.
  static void onWebProcessTerminated(WebKitWebView* view, WebKitWebProcessTerminationReason reason,
                                     gpointer self) {
    auto* core = static_cast<DesktopCore*>(self);
    if (reason == WEBKIT_WEB_PROCESS_TERMINATED_BY_API || core->closed_) return;
    if (++core->restarts_ <= kMaxRestarts) webkit_web_view_reload(view);
  }

  static gboolean onButton(GtkWidget*, GdkEventButton* event, gpointer self) {
    auto& press = static_cast<DesktopCore*>(self)->press_;
    if (event->type == GDK_BUTTON_PRESS) {
      press = {true, event->button, static_cast<gint>(event->x_root),
               static_cast<gint>(event->y_root), event->time};
    } else if (event->type == GDK_BUTTON_RELEASE) {
      press.down = false;
    }
    return FALSE;  // the page sees every click as well
  }

  static constexpr int kMaxRestarts = 3;

  Hooks hooks_;
  std::unique_ptr<AssetServer> assets_;
  std::string origin_;
  std::atomic<bool> quit_{false};
  std::atomic<bool> closed_{false};  // the loop has ended: nothing more reaches the page
  std::mutex pickerSerial_;

  // Main loop only.
  GMainLoop* loop_ = nullptr;
  GtkWidget* window_ = nullptr;
  WebKitWebView* view_ = nullptr;
  GtkWidget* picker_ = nullptr;
  ButtonPress press_;
  bool hideOnClose_ = false;
  bool resizable_ = false;
  bool loadFailed_ = false;
  int restarts_ = 0;

  // Last, so that they end before what they use: the calls, then the hooks' tasks and openers.
  TaskGroup tasks_;
  std::unique_ptr<BridgeEndpoint> endpoint_;
};

class DesktopShell : public Shell {
 public:
  DesktopShell() : core_(std::make_unique<DesktopCore>()) {}

  Result<void> run(const WindowOptions& options, PageFiles files, CallHandler calls,
                   Hooks hooks) override {
    return core_->run(options, std::move(files), std::move(calls), std::move(hooks));
  }
  void requestQuit() override { core_->requestQuit(); }

 private:
  // Its destruction waits for the calls and tasks that outlived the run's deadline.
  std::unique_ptr<DesktopCore> core_;
};

}  // namespace

std::unique_ptr<Shell> makeDesktopShell() {
  return std::make_unique<DesktopShell>();
}

}  // namespace vm::shell
