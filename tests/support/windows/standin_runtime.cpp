#include "tests/support/windows/standin_runtime.h"

#include <winsock2.h>
// after winsock2.h
#include <windows.h>

#include <thread>

namespace vm::test {

StandInLine::StandInLine(std::string text) : text_(std::move(text)) {
  // Text that is no JSON object is kept with ok_ false: it matches no kind but still shows in
  // transcript().
  ok_ = parser_.parse(text_).get(root_) == simdjson::SUCCESS && root_.is_object();
}

bool StandInLine::is(std::string_view kind) const {
  simdjson::dom::element e;
  return ok_ && root_[kind].get(e) == simdjson::SUCCESS;
}

Json StandInLine::value(std::string_view kind) const {
  // An error value rather than a throw: textAt, numberAt and flagAt turn it into their defaults.
  if (!ok_) return Json(simdjson::INCORRECT_TYPE);
  return root_[kind];
}

// The view points into the parser of the line it came from, so it must not outlive that
// StandInLine.
std::string_view textAt(Json object, std::string_view key) {
  std::string_view value;
  return object[key].get(value) == simdjson::SUCCESS ? value : std::string_view();
}

int64_t numberAt(Json object, std::string_view key) {
  int64_t value = -1;
  return object[key].get(value) == simdjson::SUCCESS ? value : -1;
}

bool flagAt(Json object, std::string_view key) {
  bool value = false;
  return object[key].get(value) == simdjson::SUCCESS && value;
}

StandInRuntime::StandInRuntime(const TempDir& dir, std::optional<std::string> version)
    : folder_(dir / "standin"), socket_(INVALID_SOCKET) {
  fs::create_directories(folder_);
  setVersion(version);
  installLauncher(dir);
  // Takes the loader's name beside the launcher, after installLauncher so that it replaces a
  // loader already there.
  fs::copy_file(WEBVIEW2_STANDIN_DLL, dir / "WebView2Loader.dll",
                fs::copy_options::overwrite_existing);
  WSADATA data;
  ::WSAStartup(MAKEWORD(2, 2), &data);
}

StandInRuntime::~StandInRuntime() {
  if (socket_ != INVALID_SOCKET) ::closesocket(socket_);
  ::WSACleanup();
}

void StandInRuntime::setVersion(const std::optional<std::string>& version) {
  if (version) {
    writeFile(folder_ / "version.txt", *version + "\n");
  } else {
    fs::remove(folder_ / "version.txt");
  }
}

std::map<std::string, std::string> StandInRuntime::env(
    std::map<std::string, std::string> more) const {
  // emplace keeps an entry the caller has already given, so a test can override either variable.
  more.emplace("VELLMARCH_SHELL", "desktop");
  more.emplace("VELLMARCH_WV2_STANDIN", folder_.string());
  return more;
}

std::vector<std::string> StandInRuntime::calls() const {
  return readLines(folder_ / "calls.log");
}

std::string StandInRuntime::recorded(std::string_view prefix) const {
  for (const auto& line : calls())
    if (line.starts_with(prefix)) return line;
  return "";
}

bool StandInRuntime::connect(std::chrono::milliseconds limit) {
  std::string port;
  // The limit covers only the wait for the port file; the last read stays in `port`.
  if (!waitFor([&] { return !(port = readFile(folder_ / "port.txt")).empty(); }, limit))
    return false;
  const SOCKET s = ::socket(AF_INET, SOCK_STREAM, IPPROTO_TCP);
  sockaddr_in address{};
  address.sin_family = AF_INET;
  address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  address.sin_port = htons(static_cast<u_short>(std::stoi(port)));
  if (s == INVALID_SOCKET ||
      ::connect(s, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0) {
    if (s != INVALID_SOCKET) ::closesocket(s);
    return false;
  }
  socket_ = s;
  return true;
}

bool StandInRuntime::send(const std::string& command) {
  if (socket_ == INVALID_SOCKET) return false;
  const std::string line = command + "\n";
  return ::send(socket_, line.data(), static_cast<int>(line.size()), 0) ==
         static_cast<int>(line.size());
}

bool StandInRuntime::receive(std::chrono::milliseconds wait) {
  if (socket_ == INVALID_SOCKET) return false;
  fd_set readable;
  FD_ZERO(&readable);
  FD_SET(socket_, &readable);
  // Whole seconds and the rest in microseconds: 1500 ms becomes 1 and 500000.
  timeval timeout{static_cast<long>(wait.count() / 1000),
                  static_cast<long>((wait.count() % 1000) * 1000)};
  // False also means that nothing came in time; only a closed connection resets socket_, which is
  // how next() tells the two apart.
  if (::select(0, &readable, nullptr, nullptr, &timeout) <= 0) return false;
  char buffer[65536];
  const int n = ::recv(socket_, buffer, sizeof buffer, 0);
  if (n <= 0) {
    ::closesocket(socket_);  // the launcher has ended
    socket_ = INVALID_SOCKET;
    return false;
  }
  pending_.append(buffer, static_cast<size_t>(n));
  // A read may end inside a line: after "ab\ncd", "ab" is stored and "cd" waits in pending_ for
  // its newline.
  for (size_t end; (end = pending_.find('\n')) != std::string::npos;) {
    lines_.push_back(std::make_unique<StandInLine>(pending_.substr(0, end)));
    taken_.push_back(false);
    pending_.erase(0, end + 1);
  }
  return true;
}

// Every call scans from the oldest line, so lines that others skipped are still found. Lines
// already stored are looked at even with a limit of zero.
Line StandInRuntime::next(std::string_view kind,
                          const std::function<bool(const StandInLine&)>& match,
                          std::chrono::milliseconds limit) {
  const auto end = std::chrono::steady_clock::now() + limit;
  for (size_t seen = 0;;) {
    for (; seen < lines_.size(); ++seen) {
      if (taken_[seen] || !lines_[seen]->is(kind) || (match && !match(*lines_[seen]))) continue;
      taken_[seen] = true;
      // A fresh parse for the caller to own; the stored line stays for transcript().
      return std::make_unique<StandInLine>(lines_[seen]->text());
    }
    const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(
        end - std::chrono::steady_clock::now());
    if (left.count() <= 0) return nullptr;
    // On a closed socket receive() returns at once, so the sleep keeps this loop from spinning
    // until the limit.
    if (!receive(std::min(left, std::chrono::milliseconds(200))) && socket_ == INVALID_SOCKET)
      std::this_thread::sleep_for(std::min(left, std::chrono::milliseconds(50)));
  }
}

Line StandInRuntime::pageLoaded(std::chrono::milliseconds limit) {
  return next(
      "navigation",
      [](const StandInLine& l) {
        const auto n = l.value("navigation");
        return flagAt(n, "success") && textAt(n, "uri").starts_with("https://vellmarch.launcher/");
      },
      limit);
}

Line StandInRuntime::state() {
  if (!send(R"({"state":true})")) return nullptr;
  return next("state");
}

// `argsJson` goes in as it stands and must be valid JSON. The record travels as a JSON string
// inside the command, hence jsonText around the whole of it.
int64_t StandInRuntime::post(const std::string& method, const std::string& argsJson,
                             const std::string& source) {
  const int64_t id = ++nextId_;
  const std::string record = R"({"id":)" + std::to_string(id) + R"(,"method":")" + method +
                             R"(","args":)" + argsJson + "}";
  std::string command = R"({"post":)" + jsonText(record);
  if (!source.empty()) command += R"(,"source":)" + jsonText(source);
  send(command + "}");
  return id;
}

Line StandInRuntime::call(const std::string& method, const std::string& argsJson,
                          std::chrono::milliseconds limit) {
  const int64_t id = post(method, argsJson);
  // Matching by id leaves the answers to other posts untaken for whoever waits for them.
  return next(
      "posted", [id](const StandInLine& l) { return numberAt(l.value("posted"), "id") == id; },
      limit);
}

std::string StandInRuntime::transcript() const {
  std::string all;
  for (const auto& line : lines_) all += line->text() + "\n";
  return all;
}

bool windowsCanBeMade() {
  // STATIC is a system class, so nothing needs registering, and without WS_VISIBLE the probe never
  // shows.
  const HWND probe = ::CreateWindowExW(0, L"STATIC", L"", WS_POPUP, 0, 0, 1, 1, nullptr, nullptr,
                                       nullptr, nullptr);
  if (!probe) return false;
  ::DestroyWindow(probe);
  return true;
}

}  // namespace vm::test
