#include "launcher/shell/browser/browser_shell.h"

#include <fcntl.h>
#include <sys/random.h>
#include <unistd.h>

#include <condition_variable>
#include <deque>
#include <list>
#include <mutex>
#include <optional>
#include <thread>

#include "launcher/base/json.h"
#include "launcher/shell/asset_server.h"
#include "launcher/shell/bridge_protocol.h"
#include "launcher/shell/open_url.h"
#include "launcher/shell/page_operation.h"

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

std::string randomToken() {
  unsigned char bytes[16];
  size_t got = 0;
  while (got < sizeof bytes) {
    const ssize_t n = ::getrandom(bytes + got, sizeof bytes - got, 0);
    if (n > 0) got += static_cast<size_t>(n);
  }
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

class BrowserShell : public Shell, public ShellContext {
 public:
  explicit BrowserShell(BrowserShellOptions options) : options_(std::move(options)) {}

  Result<void> run(const WindowOptions& options, PageFiles files, CallHandler calls,
                   Hooks hooks) override {
    window_.width = options.width;
    window_.height = options.height;
    window_.visible = !options.startHidden;
    calls_ = std::move(calls);
    hooks_ = std::move(hooks);
    token_ = randomToken();
    assets_ = std::make_unique<AssetServer>(std::move(files));
    addRoutes();
    auto port = assets_->start(options_.port);
    if (!port) return port.error();

    const std::string url = assets_->origin() + "/#token=" + token_;
    if (auto r = announce(url); !r) {
      assets_->stop();
      return r.error();
    }
    std::thread([this] { hooks_.startup(*this); }).detach();

    {
      std::unique_lock lock(mu_);
      quitCv_.wait(lock, [this] { return quit_; });
      for (auto& s : subscribers_) s->closed = true;
      pickerAnswer_ = std::string();  // an open picker ends as cancelled
      eventsCv_.notify_all();
      pickerCv_.notify_all();
    }
    assets_->stop();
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
    if (!options_.urlFile.empty()) {
      const int fd =
          ::open(options_.urlFile.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0600);
      if (fd < 0) return makeError("cannot write " + options_.urlFile);
      ::fchmod(fd, 0600);
      const std::string line = url + "\n";
      const bool ok = ::write(fd, line.data(), line.size()) == static_cast<ssize_t>(line.size());
      ::close(fd);
      if (!ok) return makeError("cannot write " + options_.urlFile);
      return {};
    }
    openWithDesktop(url);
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
      std::string id = "null";
      auto call = parseCall(req.body, &id);
      CallAnswer answer;
      if (!call) {
        answer = {false, call.error().message};
      } else if (isShellOperation(call->method)) {
        answer = shellOperation(call->method, call->argsJson);
      } else {
        answer = calls_(call->method, call->argsJson);
      }
      res.set_header("Cache-Control", "no-store");
      res.set_content(encodeAnswer(id, answer), "application/json");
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

  // The page's window operations: recorded, since a browser tab has no window to move.
  CallAnswer shellOperation(const std::string& method, const std::string& argsJson) {
    auto op = decodePageOperation(method, argsJson);
    if (!op) return {false, op.error().message};
    using Kind = PageOperation::Kind;
    switch (op->kind) {
      case Kind::DomReady:
        hooks_.domready(*this);
        break;
      case Kind::Show:
        showWindow();
        break;
      case Kind::Hide:
        hideWindow();
        break;
      case Kind::Minimise: {
        std::lock_guard lock(mu_);
        window_.minimised = true;
        break;
      }
      case Kind::SetSize: {
        std::lock_guard lock(mu_);
        window_.width = op->x, window_.height = op->y;
        break;
      }
      case Kind::SetPosition: {
        std::lock_guard lock(mu_);
        window_.x = op->x, window_.y = op->y;
        break;
      }
      case Kind::Quit:
        requestQuit();
        break;
      case Kind::OpenURL:
        openWithDesktop(op->url);
        break;
      case Kind::StartDrag:
        break;
    }
    return {true, "null"};
  }

  BrowserShellOptions options_;
  CallHandler calls_;
  Hooks hooks_;
  std::string token_;
  std::unique_ptr<AssetServer> assets_;

  std::mutex mu_;
  std::condition_variable quitCv_, eventsCv_, pickerCv_, pickerFree_;
  bool quit_ = false;
  WindowRecord window_;
  std::list<std::shared_ptr<Subscriber>> subscribers_;
  bool pickerOpen_ = false;
  std::optional<std::string> pickerAnswer_;
};

}  // namespace

std::unique_ptr<Shell> makeBrowserShell(BrowserShellOptions options) {
  return std::make_unique<BrowserShell>(std::move(options));
}

}  // namespace vm::shell
