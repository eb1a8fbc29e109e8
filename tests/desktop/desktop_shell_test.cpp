// The desktop shell in-process under Xvfb, with a page of the test's own: calls, events from
// worker threads, reloads, refused navigation, the system browser, the folder dialog and the
// ways the loop ends.
#include "launcher/shell/gtk/desktop_shell.h"

#include <gtest/gtest.h>
#include <gtk/gtk.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstdlib>
#include <future>
#include <map>
#include <mutex>
#include <thread>

#include "launcher/shell/gtk/main_loop.h"
#include "tests/support/test_support.h"

namespace vm::shell {
namespace {

using namespace std::chrono_literals;
using test::TempDir;

// The page's half of the call protocol. Each call takes the next id, from 1, and parks its promise
// in `pending` until an answer with that id settles it: a reply with `error` rejects, any other
// resolves. An answer whose id is not parked is dropped, so the reply to the garbled message below
// disturbs nothing. Events carry no id and are dropped when no listener is set.
constexpr char kBridge[] = R"(
const pending = new Map();
let nextId = 0;
const listeners = {};
window.__vellmarchReceive = (r) => {
  if ('event' in r) return (listeners[r.event] || (() => {}))(r.data);
  const p = pending.get(r.id);
  if (!p) return;
  pending.delete(r.id);
  'error' in r ? p.reject(new Error(r.error)) : p.resolve(r.result);
};
function call(method, args = []) {
  return new Promise((resolve, reject) => {
    const id = ++nextId;
    pending.set(id, { resolve, reject });
    window.webkit.messageHandlers.vellmarch.postMessage(JSON.stringify({ id, method, args }));
  });
}
)";

// Runs from the top on every load, and the number `Load` answers picks the half. Load 1 makes the
// calls and ends in `Report`, whose handler reloads the page; load 2 sets its listener before
// calling `Second`, because that call triggers the event. The 500 ms pause gives the refused
// navigation time to happen if it were going to, so the reported address means something.
constexpr char kBridgePage[] = R"(
async function main() {
  await call('Shell.Show');
  const load = await call('Load', [window.__vellmarchShell || '']);
  if (load === 1) {
    const order = [];
    await Promise.all([call('Slow').then(() => order.push('slow')),
                       call('Fast').then(() => order.push('fast'))]);
    const errors = [];
    await call('Throws').catch((e) => errors.push(e.message));
    await call('Unknown').catch((e) => errors.push(e.message));
    await call('Shell.OpenURL', ['javascript:alert(1)']).catch(() => errors.push('refused'));
    await call('Shell.OpenURL', ['https://example.invalid/opened']);
    // A garbled message still gets an answer (with no id the page could match).
    window.webkit.messageHandlers.vellmarch.postMessage('{"id": 99, "method": ');
    location.href = 'http://127.0.0.1:9/elsewhere';
    await new Promise((r) => setTimeout(r, 500));
    await call('Report', [order.join(','), errors.join('|'), location.href]);
  } else {
    listeners['ping'] = (data) => call('GotEvent', [data]);
    await call('Second');
  }
}
main();
)";

// The picks run one after another, so the first two answers line up with the cancel and the folder
// given by `answerDialogs`. The report goes out before the third pick, which is answered only as
// the loop ends.
constexpr char kPickerPage[] = R"(
async function main() {
  const first = await call('Pick');
  const second = await call('Pick');
  await call('Report', [first, second]);
  await call('Pick');  // left open: the quit must end it
}
main();
)";

// Bridge and body share one script, bridge first, since the body calls `main()` as soon as it is
// parsed and needs `call` by then.
std::string pageHtml(const char* body) {
  return std::string("<!doctype html><html><head><meta charset=utf-8></head><body><script>") +
         kBridge + body + "</script></body></html>";
}

// What the page reported, for the test body to wait on.
struct Reports {
  // Guards `values`, which call threads, hooks and main loop tasks write while the test body may
  // read.
  std::mutex mu;
  std::condition_variable cv;
  std::map<std::string, std::string> values;

  // A later value replaces an earlier one under the same key: "dialog" is written in two rounds
  // and the test sees the second.
  void put(const std::string& key, std::string value) {
    std::lock_guard lock(mu);
    values[key] = std::move(value);
    cv.notify_all();
  }
  // A key never put reads as "", which is how the test shows that no call ran on the main thread.
  std::string get(const std::string& key) {
    std::lock_guard lock(mu);
    auto it = values.find(key);
    return it == values.end() ? "" : it->second;
  }
};

// A stand-in for the desktop's opener, recording what it was asked to open.
class FakeOpener {
 public:
  // The script's folder goes in front of `PATH`, so a lookup of `xdg-open` finds it before the
  // real one. Build this before the shell and its threads, as changing the environment is not safe
  // while other threads read it.
  FakeOpener() {
    // Appends one line per opening, so the log shows how often the opener ran as well as with
    // what.
    test::writeFile(dir_ / "xdg-open", "#!/bin/sh\necho \"$1\" >> \"" + log().string() + "\"\n");
    chmod((dir_ / "xdg-open").c_str(), 0755);
    setenv("PATH", (dir_.str() + ":" + std::getenv("PATH")).c_str(), 1);
  }
  std::filesystem::path log() const { return dir_ / "opened.txt"; }
  // Polls because the opener is a separate process that may finish after the loop has ended.
  // Answers "" if nothing was opened within `wait`.
  std::string opened(std::chrono::milliseconds wait) {
    const auto end = std::chrono::steady_clock::now() + wait;
    while (std::chrono::steady_clock::now() < end && !std::filesystem::exists(log()))
      std::this_thread::sleep_for(50ms);
    std::this_thread::sleep_for(200ms);  // let a second opener finish too
    return std::filesystem::exists(log()) ? test::readFile(log()) : "";
  }

 private:
  TempDir dir_;
};

// Ends a run that hangs, so a fault fails the test instead of stalling the suite.
class Watchdog {
 public:
  explicit Watchdog(Shell& shell)
      : thread_([this, &shell] {
          std::unique_lock lock(mu_);
          // False only when 60 seconds pass with `done_` still unset. `fired_` is set before the
          // quit, so the test body finds it set once `run` returns.
          if (!cv_.wait_for(lock, 60s, [this] { return done_; })) {
            fired_ = true;
            shell.requestQuit();
          }
        }) {}
  // Setting `done_` under the lock keeps the waiting thread from missing it between its check and
  // its sleep. The join comes before the members go, and the shell must outlive this object, so
  // declare the watchdog after it.
  ~Watchdog() {
    {
      std::lock_guard lock(mu_);
      done_ = true;
    }
    cv_.notify_all();
    thread_.join();
  }
  bool fired() const { return fired_; }

 private:
  std::mutex mu_;
  std::condition_variable cv_;
  bool done_ = false;
  std::atomic<bool> fired_{false};
  // Declared last so that the mutex, condition and flags exist before the thread starts using
  // them.
  std::thread thread_;
};

// The text and the `PageFile` built from it sit in one shared block held by the returned function,
// so the pointers it hands out stay valid as long as a copy of it lives. Other paths get null.
PageFiles servePage(const std::string& html) {
  auto file = std::make_shared<std::pair<std::string, PageFile>>();
  file->first = html;
  file->second = {"/index.html", file->first};
  return [file](std::string_view path) -> const PageFile* {
    return path == "/index.html" ? &file->second : nullptr;
  };
}

// Closes the launcher's window as the window manager does on a close click.
void closeWindowLikeTheUser() {
  // GTK is used only from its own thread, hence the task. The title test also catches the
  // launcher's window while it is hidden, and freeing the list leaves the windows themselves
  // alone.
  runOnMainLoop([] {
    GList* all = gtk_window_list_toplevels();
    for (GList* l = all; l; l = l->next)
      if (gtk_widget_get_visible(GTK_WIDGET(l->data)) ||
          g_strcmp0(gtk_window_get_title(GTK_WINDOW(l->data)), "Vellmarch") == 0)
        gtk_window_close(GTK_WINDOW(l->data));
    g_list_free(all);
  });
}

// Whether the launcher's window is on screen, asked on the main loop after the work queued
// before it.
bool windowVisible() {
  // Shared with the task, which may still run after the wait below has given up.
  auto seen = std::make_shared<std::promise<bool>>();
  auto future = seen->get_future();
  runOnMainLoop([seen] {
    bool visible = false;
    GList* all = gtk_window_list_toplevels();
    for (GList* l = all; l; l = l->next)
      if (g_strcmp0(gtk_window_get_title(GTK_WINDOW(l->data)), "Vellmarch") == 0)
        visible = gtk_widget_get_visible(GTK_WIDGET(l->data));
    g_list_free(all);
    seen->set_value(visible);
  });
  // No answer within 5 seconds counts as not visible.
  return future.wait_for(5s) == std::future_status::ready && future.get();
}

TEST(DesktopShell, BridgeEventsReloadNavigationAndClose) {
  FakeOpener opener;
  auto shell = makeDesktopShell();
  Watchdog watchdog(*shell);
  Reports reports;
  std::atomic<ShellContext*> context{nullptr};
  std::atomic<int> loads{0}, domready{0};
  std::atomic<bool> hookOnMainThread{true};
  // `run` is called on this thread and holds it until the loop ends, so this id is the main
  // loop's.
  const auto mainThread = std::this_thread::get_id();

  CallHandler calls = [&](std::string_view method, std::string_view args) -> CallAnswer {
    const auto onCallThread = std::this_thread::get_id() != mainThread;
    if (!onCallThread) reports.put("call on main thread", std::string(method));
    if (method == "Load") {
      reports.put("shell mark", std::string(args));
      // Answers 1 for the first page and 2 after the reload, which is what the page branches on.
      return {true, std::to_string(++loads)};
    }
    if (method == "Slow") {
      // Long enough for `Fast` to overtake it, but only if calls overlap; handled one by one, the
      // order would be "slow,fast".
      std::this_thread::sleep_for(400ms);
      return {true, "null"};
    }
    if (method == "Fast") return {true, "null"};
    if (method == "Throws") throw std::runtime_error("boom");
    if (method == "Report") {
      // Stored before the reload, which discards the page that is waiting for this answer.
      reports.put("report", std::string(args));
      while (!context) std::this_thread::sleep_for(10ms);
      context.load()->reloadPage();
      return {true, "null"};
    }
    if (method == "Second") {
      // Hidden and shown again from a worker thread, as a game start does.
      context.load()->hideWindow();
      const bool hidden = !windowVisible();
      context.load()->showWindow();
      reports.put("hide then show", std::string(hidden ? "hidden" : "visible") +
                                        (windowVisible() ? " visible" : " hidden"));
      // Emitted from a thread that is neither the call's nor the main loop's.
      std::thread([&] { context.load()->emit("ping", R"({"n":7,"text":"<&>"})"); }).detach();
      return {true, "null"};
    }
    if (method == "GotEvent") {
      reports.put("event", std::string(args));
      closeWindowLikeTheUser();
      return {true, "null"};
    }
    return {false, "unknown method " + std::string(method)};
  };
  Hooks hooks{
      [&](ShellContext& c) {
        if (std::this_thread::get_id() == mainThread) hookOnMainThread = false;
        // Created hidden: only the page shows it.
        reports.put("visible at startup", windowVisible() ? "yes" : "no");
        context = &c;
      },
      [&](ShellContext&) {
        if (std::this_thread::get_id() == mainThread) hookOnMainThread = false;
        ++domready;
      },
      [&](ShellContext&) {
        reports.put("shutdown on main thread",
                    std::this_thread::get_id() == mainThread ? "yes" : "no");
      },
  };
  WindowOptions options;
  // `windowVisible` and `closeWindowLikeTheUser` find the window by this title, so all three must
  // match.
  options.title = "Vellmarch";
  auto run = shell->run(options, servePage(pageHtml(kBridgePage)), calls, hooks);
  ASSERT_TRUE(run) << run.error().message;
  EXPECT_FALSE(watchdog.fired()) << "the page did not finish";

  EXPECT_EQ(reports.get("shell mark"), R"(["desktop"])");
  const std::string report = reports.get("report");
  EXPECT_NE(report.find(R"("fast,slow")"), std::string::npos) << report;  // calls overlap
  // The errors in the order the page met them: the exception's text behind a prefix, the handler's
  // own message, and the refused `javascript:` address.
  EXPECT_NE(report.find("internal error: boom|unknown method Unknown|refused"), std::string::npos)
      << report;
  EXPECT_EQ(report.find("elsewhere"), std::string::npos) << "navigated away: " << report;
  // The markup characters must reach the page and come back unchanged.
  EXPECT_EQ(reports.get("event"), R"([{"n":7,"text":"<&>"}])");
  EXPECT_EQ(reports.get("visible at startup"), "no");
  EXPECT_EQ(reports.get("hide then show"), "hidden visible");
  EXPECT_EQ(loads, 2);
  EXPECT_EQ(domready, 2);
  EXPECT_TRUE(hookOnMainThread) << "startup and domready belong on tasks of their own";
  EXPECT_EQ(reports.get("call on main thread"), "");
  EXPECT_EQ(reports.get("shutdown on main thread"), "yes");
  // Exactly one line: the refused address never reached the opener.
  EXPECT_EQ(opener.opened(3s), "https://example.invalid/opened\n");
}

// Answers the folder dialog as a player would: cancel first, then a folder, and leaves the
// third open for the quit to end.
// " at" and the folder the chooser shows.
std::string folderOf(GtkFileChooser* chooser) {
  gchar* folder = gtk_file_chooser_get_current_folder(chooser);
  std::string text = std::string(" at ") + (folder ? folder : "(none)");
  g_free(folder);
  return text;
}

void answerDialogs(Reports& reports, const std::string& folder, Shell& shell) {
  for (int round = 0; round < 3; ++round) {
    GtkWidget* found = nullptr;
    for (int i = 0; i < 200 && !found; ++i) {
      std::this_thread::sleep_for(50ms);
      auto seen = std::make_shared<std::promise<GtkWidget*>>();
      auto future = seen->get_future();
      runOnMainLoop([seen] {
        GtkWidget* dialog = nullptr;
        GList* all = gtk_window_list_toplevels();
        for (GList* l = all; l; l = l->next)
          if (GTK_IS_FILE_CHOOSER_DIALOG(l->data) && gtk_widget_get_visible(GTK_WIDGET(l->data)))
            dialog = GTK_WIDGET(l->data);
        g_list_free(all);
        seen->set_value(dialog);
      });
      // A loop that has ended never runs the lookup.
      if (future.wait_for(2s) != std::future_status::ready) return;
      found = future.get();
    }
    if (!found) return reports.put("dialog", "never shown");
    if (round == 2) return shell.requestQuit();
    auto answered = std::make_shared<std::promise<void>>();
    auto done = answered->get_future();
    runOnMainLoop([&reports, folder, answered, found, round] {
      auto* chooser = GTK_FILE_CHOOSER(found);
      reports.put("dialog",
                  std::string(gtk_window_get_title(GTK_WINDOW(found))) +
                      (gtk_file_chooser_get_action(chooser) == GTK_FILE_CHOOSER_ACTION_SELECT_FOLDER
                           ? " folders"
                           : " files") +
                      (gtk_file_chooser_get_create_folders(chooser) ? " create" : "") +
                      (gtk_file_chooser_get_show_hidden(chooser) ? " hidden" : "") +
                      (gtk_window_get_modal(GTK_WINDOW(found)) ? " modal" : "") +
                      folderOf(chooser));
      if (round == 0) {
        gtk_dialog_response(GTK_DIALOG(found), GTK_RESPONSE_CANCEL);
        answered->set_value();
      } else {
        gtk_file_chooser_set_current_folder(chooser, folder.c_str());
        // The chooser loads the folder asynchronously; answer once it has.
        struct Later {
          GtkWidget* dialog;
          std::shared_ptr<std::promise<void>> answered;
        };
        g_timeout_add(
            500,
            [](gpointer d) -> gboolean {
              std::unique_ptr<Later> later(static_cast<Later*>(d));
              gtk_dialog_response(GTK_DIALOG(later->dialog), GTK_RESPONSE_ACCEPT);
              later->answered->set_value();
              return G_SOURCE_REMOVE;
            },
            new Later{found, answered});
      }
    });
    if (done.wait_for(5s) != std::future_status::ready) return;
  }
}

TEST(DesktopShell, FolderDialogAnswersPathCancelAndQuit) {
  TempDir chosen, start;
  auto shell = makeDesktopShell();
  Watchdog watchdog(*shell);
  Reports reports;
  std::atomic<ShellContext*> context{nullptr};
  std::atomic<int> picks{0};
  std::string lastPick = "unset";
  std::mutex lastMu;

  CallHandler calls = [&](std::string_view method, std::string_view args) -> CallAnswer {
    if (method == "Pick") {
      while (!context) std::this_thread::sleep_for(10ms);
      auto path = context.load()->pickFolder("Choose the data folder", start.str());
      ++picks;
      std::lock_guard lock(lastMu);
      lastPick = path ? *path : "error " + path.error().message;
      return {true, "\"" + lastPick + "\""};
    }
    if (method == "Report") {
      reports.put("report", std::string(args));
      return {true, "null"};
    }
    return {false, "unknown"};
  };
  Hooks hooks{[&](ShellContext& c) { context = &c; }, [](ShellContext&) {}, [](ShellContext&) {}};
  std::thread answers([&] { answerDialogs(reports, chosen.str(), *shell); });
  WindowOptions options;
  options.title = "Vellmarch";
  auto run = shell->run(options, servePage(pageHtml(kPickerPage)), calls, hooks);
  answers.join();
  ASSERT_TRUE(run) << run.error().message;
  EXPECT_FALSE(watchdog.fired());
  EXPECT_EQ(reports.get("dialog"), "Choose the data folder folders create modal at " + start.str());
  EXPECT_EQ(reports.get("report"), "[\"\",\"" + chosen.str() + "\"]");
  // The dialog left open when the loop ended answers as cancelled.
  for (int i = 0; i < 100 && picks < 3; ++i) std::this_thread::sleep_for(20ms);
  EXPECT_EQ(picks, 3);
  std::lock_guard lock(lastMu);
  EXPECT_EQ(lastPick, "");
}

}  // namespace
}  // namespace vm::shell
