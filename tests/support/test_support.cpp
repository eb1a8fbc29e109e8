/*
 * Gives tests temporary folders, whole-file reading and writing, a loopback HTTP server on its own
 * thread, and polling with a deadline. The file helpers work in binary mode, so bytes pass through
 * unchanged. A server's routes come first, then start(), and only then does url() carry the real
 * port.
 */
#include "test_support.h"

#include <fstream>
#include <random>
#include <sstream>

#include "launcher/base/json.h"

namespace vm::test {

TempDir::TempDir() {
  // A new folder of a random name, the user's alone (as mkdtemp makes it).
  std::random_device random;
  for (;;) {
    path_ = fs::temp_directory_path() / ("vmtest-" + std::to_string(random()));
    // False means the name already exists, so another is drawn; other errors throw.
    if (fs::create_directory(path_)) break;
  }
  fs::permissions(path_, fs::perms::owner_all);
}

TempDir::~TempDir() {
  std::error_code ec;
  // Restores the owner's access in case a test took it away, since removal needs it; the error
  // code keeps the destructor from throwing.
  fs::permissions(path_, fs::perms::owner_all, fs::perm_options::add, ec);
  fs::remove_all(path_, ec);
}

void writeFile(const fs::path& path, std::string_view content) {
  fs::create_directories(path.parent_path());
  std::ofstream out(path, std::ios::binary | std::ios::trunc);
  out.write(content.data(), static_cast<std::streamsize>(content.size()));
}

std::string readFile(const fs::path& path) {
  // A file that cannot be opened reads as an empty string.
  std::ifstream in(path, std::ios::binary);
  std::stringstream ss;
  ss << in.rdbuf();
  return ss.str();
}

void writeProgram(const fs::path& path, std::string_view content) {
  writeFile(path, content);
  fs::permissions(path, fs::perms(0755));
}

std::string jsonText(std::string_view text) {
  std::string out;
  json::appendString(out, text);
  return out;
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
  // A server never started has no thread to join.
  if (thread_.joinable()) thread_.join();
}

void LoopbackServer::start() {
  // Binding before the thread starts fixes the port that url() reports.
  port_ = server_.bind_to_any_port("127.0.0.1");
  thread_ = std::thread([this] { server_.listen_after_bind(); });
  while (!server_.is_running()) std::this_thread::sleep_for(std::chrono::milliseconds(1));
}

std::string LoopbackServer::url(const std::string& path) const {
  return "http://127.0.0.1:" + std::to_string(port_) + path;
}

bool waitFor(const std::function<bool()>& condition, std::chrono::milliseconds limit) {
  const auto end = std::chrono::steady_clock::now() + limit;
  // The condition is tested before the clock, so even a zero limit gets one try.
  while (!condition()) {
    if (std::chrono::steady_clock::now() > end) return false;
    std::this_thread::sleep_for(std::chrono::milliseconds(5));
  }
  return true;
}

}  // namespace vm::test
