#include "launcher/shell/browser/browser_shell.h"

#include <algorithm>
#include <chrono>
#include <condition_variable>
#include <deque>
#include <list>
#include <mutex>
#include <optional>

#include "launcher/base/file.h"
#include "launcher/base/json.h"
#include "launcher/base/random.h"
#include "launcher/base/task_group.h"
#include "launcher/shell/asset_server.h"
#include "launcher/shell/bridge_endpoint.h"
#include "launcher/shell/bridge_protocol.h"
#include "launcher/shell/open_url.h"

namespace vm::shell {

namespace {

struct WindowRecord {
  bool visible = false;
  bool minimised = false;
  int64_t width = 1300;
  int64_t height = 778;
  int64_t x = 0;
  int64_t y = 0;
};

struct FolderAnswer {
  std::string path;
};

}  // namespace
}  // namespace vm::shell

template <>
struct vm::json::Schema<vm::shell::WindowRecord> {
  using W = vm::shell::WindowRecord;
  static constexpr auto fields = std::make_tuple(
      field("visible", &W::visible), field("minimised", &W::minimised), field("width", &W::width),
      field("height", &W::height), field("x", &W::x), field("y", &W::y));
};
template <>
struct vm::json::Schema<vm::shell::FolderAnswer> {
  static constexpr auto fields = std::make_tuple(field("path", &vm::shell::FolderAnswer::path));
};

namespace vm::shell {

namespace {

Result<std::string> randomToken() {
  unsigned char bytes[16];
  if (auto r = randomBytes(bytes, sizeof bytes); !r)
    return makeError("browser shell: no token: " + r.error().message);
  static constexpr char kHex[] = "0123456789abcdef";
  std::string token;
  for (unsigned char b : bytes) {
    token += kHex[b >> 4];
    token += kHex[b & 15];
  }
  return token;
}

// Compares without an early exit, so the time taken says nothing about the token.
bool tokenEquals(std::string_view a, std::string_view b) {
  if (a.size() != b.size()) return false;
  unsigned char diff = 0;
  for (size_t i = 0; i < a.size(); ++i) diff |= static_cast<unsigned char>(a[i] ^ b[i]);
  return diff == 0;
}

// How soon a page whose event stream went away (a reload, a closed tab) is noticed, and how
// often an idle stream gets a comment that keeps it open.
constexpr auto kStreamCheck = std::chrono::seconds(1);
constexpr auto kStreamKeepAlive = std::chrono::seconds(15);

// One connected event stream.
struct Subscriber {
  std::deque<std::string> queue;
  bool closed = false;
  bool askedForFolder = false;  // it was sent the folder picker that is open
  std::chrono::steady_clock::time_point lastWrite = std::chrono::steady_clock::now();
};

class BrowserShell : public Shell, public ShellContext, public WindowOperations {
 public:
  explicit BrowserShell(BrowserShellOptions options) : options_(std::move(options)) {}

  Result<void> run(const WindowOptions& options, PageFiles files, CallHandler calls,
                   Hooks hooks) override {
    window_.width = options.width;
    window_.height = options.height;
    window_.visible = !options.startHidden;
    hooks_ = std::move(hooks);
    auto token = randomToken();
    if (!token) return token.error();
    token_ = std::move(*token);
    endpoint_ = std::make_unique<BridgeEndpoint>(*this, std::move(calls));
    assets_ = std::make_unique<AssetServer>(std::move(files), bridgeMount());
    auto port = assets_->start(options_.port);
    if (!port) return port.error();

    const std::string url = assets_->origin() + "/#token=" + token_;
    if (auto r = announce(url); !r) {
      assets_->stop(std::chrono::steady_clock::now() + kQuitWait);
      return r.error();
    }
    if (!tasks_.start([this] { hooks_.startup(*this); })) hooks_.startup(*this);

    {
      std::unique_lock lock(mu_);
      quitCv_.wait(lock, [this] { return quit_; });
    }
    // The backend's long work is told first; then the streams and an open picker end, and the
    // connections (with the calls they carry) get until the deadline to finish.
    if (hooks_.stop) hooks_.stop();
    {
      std::lock_guard lock(mu_);
      // Each page is told that its launcher is gone before its stream closes, so it does not
      // wait for one that will never come back.
      const std::string ended = encodeEvent(kEndedEvent, "null");
      for (auto& s : subscribers_) {
        s->queue.push_back(ended);
        s->closed = true;
      }
      pickerAnswer_ = std::string();  // an open picker ends as cancelled
      eventsCv_.notify_all();
      pickerCv_.notify_all();
    }
    const auto deadline = std::chrono::steady_clock::now() + kQuitWait;
    assets_->stop(deadline);
    tasks_.waitUntil(deadline);
    hooks_.shutdown(*this);
    return {};
  }

  void requestQuit() override {
    std::lock_guard lock(mu_);
    quit_ = true;
    quitCv_.notify_all();
  }

  // ---- ShellContext
  void showWindow() override {
    std::lock_guard lock(mu_);
    window_.visible = true;
    window_.minimised = false;
  }
  void hideWindow() override {
    std::lock_guard lock(mu_);
    window_.visible = false;
  }
  void reloadPage() override { emit(kReloadEvent, "null"); }

  void emit(std::string_view name, std::string payloadJson) override {
    const std::string record = encodeEvent(name, payloadJson);
    std::lock_guard lock(mu_);
    for (auto& s : subscribers_) s->queue.push_back(record);
    eventsCv_.notify_all();
  }

  Result<std::string> pickFolder(const std::string& title,
                                 const std::string& startFolder) override {
    if (options_.folderDialog) {
      // One dialog at a time, as a modal dialog is.
      const std::lock_guard one(systemDialog_);
      return options_.folderDialog(title, startFolder);
    }
    std::unique_lock lock(mu_);
    if (subscribers_.empty()) return std::string();  // nobody can answer: cancelled
    // One dialog at a time, as a modal dialog is.
    pickerFree_.wait(lock, [this] { return !pickerOpen_ || quit_; });
    if (quit_) return std::string();
    pickerOpen_ = true;
    pickerAnswer_.reset();
    // The page's path box starts with the folder the dialog opens at.
    std::string payload = "{\"title\":";
    json::appendString(payload, title);
    payload += ",\"path\":";
    json::appendString(payload, startFolder);
    payload += '}';
    const std::string record = encodeEvent(kFolderPickerEvent, payload);
    for (auto& s : subscribers_) {
      s->queue.push_back(record);
      s->askedForFolder = true;
    }
    eventsCv_.notify_all();
    // The dialog lives in the pages that were sent it: once all of them are gone (reloaded or
    // closed), nobody can answer it any more and it ends as cancelled.
    pickerCv_.wait(lock, [this] {
      return pickerAnswer_.has_value() || quit_ ||
             std::none_of(subscribers_.begin(), subscribers_.end(),
                          [](const auto& s) { return s->askedForFolder; });
    });
    std::string path = pickerAnswer_.value_or(std::string());
    for (auto& s : subscribers_) s->askedForFolder = false;
    pickerAnswer_.reset();
    pickerOpen_ = false;
    pickerFree_.notify_one();
    return path;
  }

 private:
  Result<void> announce(const std::string& url) {
    if (options_.urlFile.empty()) {
      openWithDesktop(tasks_, url);
      return {};
    }
    // The address carries the token: only the user may read it.
    auto file = file::openWrite(options_.urlFile, file::Create::TruncatePrivate);
    if (!file || !file->writeAll(url + "\n") || !file->close())
      return makeError("cannot write " + options_.urlFile);
    return {};
  }

  // Only a request with the token gets in, decided from its head before any body is read;
  // then it has lanes of workers that strangers cannot fill, one for the calls and one for the
  // event streams, so that streams never take the workers that calls need.
  AssetServer::Mount bridgeMount() {
    AssetServer::Mount mount;
    mount.prefix = "/_bridge/";
    mount.admit = [this](const HttpRequest& req) -> Admission {
      if (!authorised(req)) return {403};
      const bool stream = req.method == "GET" && req.path == "/_bridge/events";
      return {0, stream ? Lane::Stream : Lane::Trusted, kMaxCallBytes};
    };
    mount.handle = [this](const HttpRequest& req, HttpResponse& res) { route(req, res); };
    return mount;
  }

  bool authorised(const HttpRequest& req) const {
    // Only a GET (the event stream, the window record) may carry the token in its query; every
    // other request needs the header, which another origin's page cannot send unasked.
    if (req.headerCount("X-Bridge-Token") > 1) return false;
    const std::string* given = req.header("X-Bridge-Token");
    if (!given && req.method == "GET") given = req.param("token");
    return given && tokenEquals(*given, token_);
  }

  void route(const HttpRequest& req, HttpResponse& res) {
    const bool get = req.method == "GET", post = req.method == "POST";
    if (post && req.path == "/_bridge/call") {
      res.setHeader("Cache-Control", "no-store");
      res.setContent(endpoint_->answer(req.body), "application/json");
    } else if (get && req.path == "/_bridge/events") {
      streamEvents(res);
    } else if (get && req.path == "/_bridge/window") {
      std::lock_guard lock(mu_);
      res.setContent(json::write(window_), "application/json");
    } else if (post && req.path == "/_bridge/folder-picker") {
      answerPicker(req, res);
    } else {
      res.status = 404;
      res.setContent("not found", "text/plain");
    }
  }

  void streamEvents(HttpResponse& res) {
    auto sub = std::make_shared<Subscriber>();
    {
      std::lock_guard lock(mu_);
      subscribers_.push_back(sub);
    }
    res.setHeader("Content-Type", "text/event-stream");
    res.setHeader("Cache-Control", "no-store");
    res.stream = [this, sub](StreamSink& sink) { return nextEvents(*sub, sink); };
    res.streamEnded = [this, sub] {
      std::lock_guard lock(mu_);
      subscribers_.remove(sub);
      pickerCv_.notify_all();
    };
    // A newer stream took its place (the server keeps a few at once): it ends at once.
    res.stopStream = [this, sub] {
      std::lock_guard lock(mu_);
      sub->closed = true;
      eventsCv_.notify_all();
    };
  }

  // Writes the events queued for `sub` (or, now and then, a comment); false once the stream
  // ends: closed at quit (after what was queued for it), or its page gone.
  bool nextEvents(Subscriber& sub, StreamSink& sink) {
    std::unique_lock lock(mu_);
    eventsCv_.wait_for(lock, kStreamCheck, [&] { return !sub.queue.empty() || sub.closed; });
    const bool closed = sub.closed;
    std::string out;
    for (; !sub.queue.empty(); sub.queue.pop_front()) out += "data: " + sub.queue.front() + "\n\n";
    lock.unlock();
    if (closed) {
      if (!out.empty()) (void)sink.write(out);
      return false;
    }
    const auto now = std::chrono::steady_clock::now();
    if (out.empty() && now - sub.lastWrite < kStreamKeepAlive) return !sink.peerGone();
    if (out.empty()) out = ": keep-alive\n\n";
    sub.lastWrite = now;  // only this stream's own worker reads it
    return sink.write(out);
  }

  void answerPicker(const HttpRequest& req, HttpResponse& res) {
    FolderAnswer answer;
    if (auto r = json::readInto(req.body, answer, json::Mode::Strict); !r) {
      res.status = 400;
      res.setContent(r.error().message, "text/plain");
      return;
    }
    std::lock_guard lock(mu_);
    if (pickerOpen_) pickerAnswer_ = answer.path;
    pickerCv_.notify_all();
    res.setContent("{}", "application/json");
  }

  // ---- WindowOperations: recorded, since a browser tab has no window to move.
  void show() override { showWindow(); }
  void hide() override { hideWindow(); }
  void minimise() override {
    std::lock_guard lock(mu_);
    window_.minimised = true;
  }
  void setSize(int width, int height) override {
    std::lock_guard lock(mu_);
    window_.width = width, window_.height = height;
  }
  void setPosition(int x, int y) override {
    std::lock_guard lock(mu_);
    window_.x = x, window_.y = y;
  }
  void quit() override { requestQuit(); }
  void openURL(const std::string& url) override { openWithDesktop(tasks_, url); }
  void startDrag() override {}
  void domReady() override { hooks_.domready(*this); }

  BrowserShellOptions options_;
  Hooks hooks_;
  std::string token_;
  std::unique_ptr<BridgeEndpoint> endpoint_;

  std::mutex mu_;
  std::condition_variable quitCv_, eventsCv_, pickerCv_, pickerFree_;
  bool quit_ = false;
  WindowRecord window_;
  std::list<std::shared_ptr<Subscriber>> subscribers_;
  bool pickerOpen_ = false;
  std::optional<std::string> pickerAnswer_;
  std::mutex systemDialog_;  // held while the system's folder dialog is open

  // Last, so they end first: the startup task and the openers; then the connections.
  std::unique_ptr<AssetServer> assets_;
  TaskGroup tasks_;
};

}  // namespace

std::unique_ptr<Shell> makeBrowserShell(BrowserShellOptions options) {
  return std::make_unique<BrowserShell>(std::move(options));
}

}  // namespace vm::shell
