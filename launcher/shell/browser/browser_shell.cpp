#include "launcher/shell/browser/browser_shell.h"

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

// One connected event stream.
struct Subscriber {
  std::deque<std::string> queue;
  bool closed = false;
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
    assets_ = std::make_unique<AssetServer>(std::move(files));
    addRoutes();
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
      for (auto& s : subscribers_) s->closed = true;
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

  Result<std::string> pickFolder(const std::string& title) override {
    std::unique_lock lock(mu_);
    if (subscribers_.empty()) return std::string();  // nobody can answer: cancelled
    // One dialog at a time, as a modal dialog is.
    pickerFree_.wait(lock, [this] { return !pickerOpen_ || quit_; });
    if (quit_) return std::string();
    pickerOpen_ = true;
    pickerAnswer_.reset();
    std::string payload = "{\"title\":";
    json::appendString(payload, title);
    payload += '}';
    const std::string record = encodeEvent(kFolderPickerEvent, payload);
    for (auto& s : subscribers_) s->queue.push_back(record);
    eventsCv_.notify_all();
    pickerCv_.wait(lock,
                   [this] { return pickerAnswer_.has_value() || subscribers_.empty() || quit_; });
    std::string path = pickerAnswer_.value_or(std::string());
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

  bool authorised(const httplib::Request& req) const {
    const std::string given = req.has_header("X-Bridge-Token")
                                  ? req.get_header_value("X-Bridge-Token")
                                  : req.get_param_value("token");
    return tokenEquals(given, token_);
  }

  static void refuse(httplib::Response& res) {
    res.status = 403;
    res.set_content("forbidden", "text/plain");
  }

  void addRoutes() {
    auto& s = assets_->server();
    s.set_payload_max_length(kMaxCallBytes);
    s.Post("/_bridge/call", [this](const httplib::Request& req, httplib::Response& res) {
      if (!req.has_header("X-Bridge-Token") || !authorised(req)) return refuse(res);
      res.set_header("Cache-Control", "no-store");
      res.set_content(endpoint_->answer(req.body), "application/json");
    });
    s.Get("/_bridge/events", [this](const httplib::Request& req, httplib::Response& res) {
      if (!authorised(req)) return refuse(res);
      auto sub = std::make_shared<Subscriber>();
      {
        std::lock_guard lock(mu_);
        subscribers_.push_back(sub);
      }
      res.set_header("Cache-Control", "no-store");
      res.set_chunked_content_provider(
          "text/event-stream",
          [this, sub](size_t, httplib::DataSink& sink) {
            std::unique_lock lock(mu_);
            eventsCv_.wait_for(lock, std::chrono::seconds(15),
                               [&] { return !sub->queue.empty() || sub->closed; });
            if (sub->closed) return false;
            std::string out;
            if (sub->queue.empty()) out = ": keep-alive\n\n";
            while (!sub->queue.empty()) {
              out += "data: " + sub->queue.front() + "\n\n";
              sub->queue.pop_front();
            }
            lock.unlock();
            return sink.write(out.data(), out.size());
          },
          [this, sub](bool) {
            std::lock_guard lock(mu_);
            subscribers_.remove(sub);
            pickerCv_.notify_all();
          });
    });
    s.Get("/_bridge/window", [this](const httplib::Request& req, httplib::Response& res) {
      if (!authorised(req)) return refuse(res);
      std::lock_guard lock(mu_);
      res.set_content(json::write(window_), "application/json");
    });
    s.Post("/_bridge/folder-picker", [this](const httplib::Request& req, httplib::Response& res) {
      if (!req.has_header("X-Bridge-Token") || !authorised(req)) return refuse(res);
      FolderAnswer answer;
      if (auto r = json::readInto(req.body, answer, json::Mode::Strict); !r) {
        res.status = 400;
        res.set_content(r.error().message, "text/plain");
        return;
      }
      std::lock_guard lock(mu_);
      if (pickerOpen_) pickerAnswer_ = answer.path;
      pickerCv_.notify_all();
      res.set_content("{}", "application/json");
    });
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

  // Last, so they end first: the startup task and the openers; then the connections.
  std::unique_ptr<AssetServer> assets_;
  TaskGroup tasks_;
};

}  // namespace

std::unique_ptr<Shell> makeBrowserShell(BrowserShellOptions options) {
  return std::make_unique<BrowserShell>(std::move(options));
}

}  // namespace vm::shell
