#include "test_support.h"

#include <arpa/inet.h>
#include <errno.h>
#include <fcntl.h>
#include <netinet/in.h>
#include <signal.h>
#include <spawn.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <unistd.h>

#include <fstream>
#include <random>
#include <sstream>

extern char** environ;

namespace vm::test {

TempDir::TempDir() {
  std::string tmpl = (fs::temp_directory_path() / "vmtest-XXXXXX").string();
  path_ = ::mkdtemp(tmpl.data());
}

TempDir::~TempDir() {
  std::error_code ec;
  fs::permissions(path_, fs::perms::owner_all, fs::perm_options::add, ec);
  fs::remove_all(path_, ec);
}

void writeFile(const fs::path& path, std::string_view content) {
  fs::create_directories(path.parent_path());
  std::ofstream out(path, std::ios::binary | std::ios::trunc);
  out.write(content.data(), static_cast<std::streamsize>(content.size()));
}

std::string readFile(const fs::path& path) {
  std::ifstream in(path, std::ios::binary);
  std::stringstream ss;
  ss << in.rdbuf();
  return ss.str();
}

void writeProgram(const fs::path& path, std::string_view content) {
  writeFile(path, content);
  fs::permissions(path, fs::perms(0755));
}

std::vector<std::string> readLines(const fs::path& path) {
  std::vector<std::string> lines;
  std::istringstream in(readFile(path));
  for (std::string line; std::getline(in, line);) lines.push_back(line);
  return lines;
}

LoopbackServer::LoopbackServer() = default;

LoopbackServer::~LoopbackServer() {
  server_.stop();
  if (thread_.joinable()) thread_.join();
}

void LoopbackServer::start() {
  port_ = server_.bind_to_any_port("127.0.0.1");
  thread_ = std::thread([this] { server_.listen_after_bind(); });
  while (!server_.is_running()) std::this_thread::sleep_for(std::chrono::milliseconds(1));
}

std::string LoopbackServer::url(const std::string& path) const {
  return "http://127.0.0.1:" + std::to_string(port_) + path;
}

int freePort() {
  // A socket bound to port 0 and closed again: the kernel's pick is free right afterwards.
  const int fd = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
  sockaddr_in addr{};
  addr.sin_family = AF_INET;
  addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  socklen_t len = sizeof addr;
  ::bind(fd, reinterpret_cast<sockaddr*>(&addr), sizeof addr);
  ::getsockname(fd, reinterpret_cast<sockaddr*>(&addr), &len);
  ::close(fd);
  return ntohs(addr.sin_port);
}

int connectLoopback(int port, bool blocking) {
  const int fd = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC | (blocking ? 0 : SOCK_NONBLOCK), 0);
  if (fd < 0) return -1;
  // From 127.0.0.2: the hundreds of connections a test may open then never hold a port of
  // 127.0.0.1 that another test, running beside it, is about to listen on.
  sockaddr_in from{};
  from.sin_family = AF_INET;
  from.sin_addr.s_addr = htonl(INADDR_LOOPBACK + 1);
  ::bind(fd, reinterpret_cast<sockaddr*>(&from), sizeof from);
  sockaddr_in addr{};
  addr.sin_family = AF_INET;
  addr.sin_port = htons(static_cast<uint16_t>(port));
  addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  if (::connect(fd, reinterpret_cast<sockaddr*>(&addr), sizeof addr) != 0 && errno != EINPROGRESS) {
    ::close(fd);
    return -1;
  }
  if (blocking) {
    timeval limit{60, 0};  // a test that goes wrong ends rather than hangs
    ::setsockopt(fd, SOL_SOCKET, SO_RCVTIMEO, &limit, sizeof limit);
    ::setsockopt(fd, SOL_SOCKET, SO_SNDTIMEO, &limit, sizeof limit);
  }
  return fd;
}

bool sendAllBytes(int fd, std::string_view data) {
  while (!data.empty()) {
    const ssize_t n = ::send(fd, data.data(), data.size(), MSG_NOSIGNAL);
    if (n <= 0) return false;
    data.remove_prefix(static_cast<size_t>(n));
  }
  return true;
}

int readStatusLine(int fd) {
  std::string line;
  char c;
  while (line.size() < 64 && !line.ends_with("\r\n") && ::recv(fd, &c, 1, 0) == 1) line += c;
  if (!line.starts_with("HTTP/1.1 ") || line.size() < 12) return 0;
  return std::stoi(line.substr(9, 3));
}

std::string readAnswer(int fd) {
  std::string answer;
  char c;
  while (!answer.ends_with("\r\n\r\n") && answer.size() < 65536 && ::recv(fd, &c, 1, 0) == 1)
    answer += c;
  if (!answer.ends_with("\r\n\r\n")) return {};
  size_t length = 0;
  if (const size_t at = answer.find("Content-Length: "); at != std::string::npos)
    length = std::stoul(answer.substr(at + 16));
  std::string body(length, '\0');
  size_t got = 0;
  while (got < length) {
    const ssize_t n = ::recv(fd, body.data() + got, length - got, 0);
    if (n <= 0) return {};
    got += static_cast<size_t>(n);
  }
  return answer + body;
}

fs::path installLauncher(const TempDir& dir) {
  const fs::path exe = dir / "vellmarch-launcher";
  if (!fs::exists(exe)) fs::copy_file(LAUNCHER_EXE, exe);
  fs::create_directories(dir / "runtime");
  fs::permissions(dir / "runtime", fs::perms::owner_all);
  return exe;
}

LauncherProcess::LauncherProcess(const TempDir& dir, std::map<std::string, std::string> env,
                                 std::vector<std::string> args, std::string cwd) {
  const fs::path exe = installLauncher(dir);
  stderrPath_ = (dir / ("stderr-" + std::to_string(std::random_device{}()) + ".log")).string();
  urlFile_ = (dir / ("url-" + std::to_string(std::random_device{}()))).string();

  std::map<std::string, std::string> vars;
  for (char** e = environ; *e; ++e) {
    std::string kv = *e;
    auto eq = kv.find('=');
    if (eq != std::string::npos) vars[kv.substr(0, eq)] = kv.substr(eq + 1);
  }
  vars["VELLMARCH_SHELL"] = "browser";
  vars["VELLMARCH_BROWSER_URL_FILE"] = urlFile_;
  vars["XDG_RUNTIME_DIR"] = (dir / "runtime").string();
  if (!env.count("VELLMARCH_WAKE_PORT")) vars["VELLMARCH_WAKE_PORT"] = std::to_string(freePort());
  for (auto& [k, v] : env) vars[k] = v;
  std::vector<std::string> envStrings;
  for (auto& [k, v] : vars) envStrings.push_back(k + "=" + v);
  std::vector<char*> envp;
  for (auto& s : envStrings) envp.push_back(s.data());
  envp.push_back(nullptr);

  std::vector<std::string> argvStrings{exe.string()};
  for (auto& a : args) argvStrings.push_back(a);
  std::vector<char*> argv;
  for (auto& s : argvStrings) argv.push_back(s.data());
  argv.push_back(nullptr);

  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_addopen(&actions, 0, "/dev/null", O_RDONLY, 0);
  // Not the test's own output: a launcher left behind by a test that crashed would hold it
  // open, and the test runner would wait for it until its timeout.
  posix_spawn_file_actions_addopen(&actions, 1, "/dev/null", O_WRONLY, 0);
  posix_spawn_file_actions_addopen(&actions, 2, stderrPath_.c_str(), O_WRONLY | O_CREAT | O_TRUNC,
                                   0600);
  const std::string workdir = cwd.empty() ? dir.str() : cwd;
  posix_spawn_file_actions_addchdir_np(&actions, workdir.c_str());
  pid_t pid = 0;
  if (posix_spawn(&pid, argv[0], &actions, nullptr, argv.data(), envp.data()) == 0) pid_ = pid;
  posix_spawn_file_actions_destroy(&actions);
}

LauncherProcess::~LauncherProcess() {
  if (pid_ > 0 && exitCode_ < 0) {
    ::kill(pid_, SIGKILL);
    int status;
    ::waitpid(pid_, &status, 0);
  }
}

bool LauncherProcess::waitForUrl(std::chrono::milliseconds limit) {
  const auto end = std::chrono::steady_clock::now() + limit;
  while (std::chrono::steady_clock::now() < end) {
    std::string text = readFile(urlFile_);
    if (auto nl = text.find('\n'); nl != std::string::npos) {
      text.resize(nl);
      auto hash = text.find("/#token=");
      if (hash != std::string::npos) {
        base_ = text.substr(0, hash);
        token_ = text.substr(hash + 8);
        return true;
      }
    }
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
  }
  return false;
}

std::string LauncherProcess::call(const std::string& method, const std::string& argsJson) {
  httplib::Client client(base_);
  client.set_read_timeout(std::chrono::seconds(120));
  static int id = 0;
  const std::string body = "{\"id\":" + std::to_string(++id) + ",\"method\":\"" + method +
                           "\",\"args\":" + argsJson + "}";
  auto res = client.Post("/_bridge/call", {{"X-Bridge-Token", token_}}, body, "application/json");
  return res ? res->body : std::string();
}

int LauncherProcess::wait(std::chrono::milliseconds limit) {
  if (exitCode_ >= 0) return exitCode_;
  const auto end = std::chrono::steady_clock::now() + limit;
  while (std::chrono::steady_clock::now() < end) {
    int status = 0;
    if (::waitpid(pid_, &status, WNOHANG) == pid_) {
      exitCode_ = WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
      return exitCode_;
    }
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
  }
  return -1;
}

std::string LauncherProcess::stderrText() const {
  return readFile(stderrPath_);
}

void LauncherProcess::signal(int sig) {
  ::kill(pid_, sig);
}

bool waitFor(const std::function<bool()>& condition, std::chrono::milliseconds limit) {
  const auto end = std::chrono::steady_clock::now() + limit;
  while (!condition()) {
    if (std::chrono::steady_clock::now() > end) return false;
    std::this_thread::sleep_for(std::chrono::milliseconds(5));
  }
  return true;
}

}  // namespace vm::test
