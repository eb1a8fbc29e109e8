/*
 * Decides how a program is launched: commandFor passes the argument vector through unless the
 * build is not for Windows and argv[0] reads as a PE file, in which case findRunner supplies the
 * program to put in front. Detection reads the file's bytes by position, and a bare runner name is
 * searched folder by folder. No state is kept between calls, so each one looks at the disk afresh.
 */
#include "launcher/utils/compat_runner.h"

#include <array>
#include <cstdint>
#include <filesystem>

#include "launcher/base/file.h"

namespace vm::compat {

namespace {

#ifdef _WIN32
constexpr bool kStartsWindowsProgramsItself = true;
#else
constexpr bool kStartsWindowsProgramsItself = false;
#endif

constexpr std::string_view kDefaultRunner = "wine";
constexpr uint64_t kPeOffsetField = 0x3C;  // where the MZ header keeps the PE header's offset

bool isExecutableFile(const std::string& path) {
  const auto st = file::status(path);  // a link (as /usr/bin/wine is) is followed
  // Any one of the three execute bits is enough, so a file that passes may still refuse to start
  // for this user.
  return st && st->kind == file::Kind::Regular && (st->permissions & 0111) != 0;
}

// `name` in the first absolute folder of `searchPath` that holds it as an executable file.
std::string lookUp(std::string_view name, std::string_view searchPath) {
  while (!searchPath.empty()) {
    const size_t end = searchPath.find(':');
    const std::string_view folder = searchPath.substr(0, end);
    // Advanced before the checks below, so that continue reaches the next entry; after the last
    // one the view is empty and the loop ends.
    searchPath = end == std::string_view::npos ? std::string_view{} : searchPath.substr(end + 1);
    // An empty or relative entry names the current folder, which is no place to take a
    // program from.
    if (folder.empty() || folder.front() != '/') continue;
    const std::string candidate = (std::filesystem::path(folder) / name).string();
    if (isExecutableFile(candidate)) return candidate;
  }
  return {};
}

}  // namespace

bool isWindowsProgram(const std::string& path) {
  auto f = file::openRead(path);
  if (!f) return false;
  std::array<unsigned char, 4> bytes{};
  auto n = f->readAt(bytes.data(), bytes.size(), kPeOffsetField);
  if (!n || *n != bytes.size()) return false;
  // Little-endian, so 80 01 00 00 gives 0x180. Each byte is widened before its shift, which keeps
  // a high top byte from overflowing int.
  const uint64_t peOffset = uint64_t{bytes[0]} | uint64_t{bytes[1]} << 8 |
                            uint64_t{bytes[2]} << 16 | uint64_t{bytes[3]} << 24;
  n = f->readAt(bytes.data(), 2, 0);
  if (!n || *n != 2 || bytes[0] != 'M' || bytes[1] != 'Z') return false;
  n = f->readAt(bytes.data(), bytes.size(), peOffset);
  return n && *n == bytes.size() && bytes == std::array<unsigned char, 4>{'P', 'E', 0, 0};
}

Result<std::string> findRunner(const std::string& configured, std::string_view searchPath) {
  if (configured.find('/') != std::string::npos) {
    if (!isExecutableFile(configured)) return makeError(configured + " not found");
    return configured;
  }
  const std::string name = configured.empty() ? std::string(kDefaultRunner) : configured;
  std::string found = lookUp(name, searchPath);
  if (found.empty()) return makeError(name + " not found on PATH");
  return found;
}

Result<Command> commandFor(std::vector<std::string> argv, const std::string& configured,
                           std::string_view searchPath) {
  // The empty check must come before argv[0] is read.
  if (kStartsWindowsProgramsItself || argv.empty() || !isWindowsProgram(argv[0]))
    return Command{std::move(argv), {}};
  auto runner = findRunner(configured, searchPath);
  if (!runner)
    return makeError("fork/exec " + argv[0] +
                     ": a Windows program and no compatibility runner: " + runner.error().message);
  // {"a.exe", "/S"} becomes {"/usr/bin/wine", "a.exe", "/S"}. The runner is copied here because
  // the next line moves it away.
  argv.insert(argv.begin(), *runner);
  return Command{std::move(argv), std::move(*runner)};
}

}  // namespace vm::compat
