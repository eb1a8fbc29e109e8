#include <fcntl.h>
#include <signal.h>
#include <spawn.h>
#include <sys/statvfs.h>
#include <sys/utsname.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <climits>
#include <cstdlib>
#include <cstring>
#include <filesystem>

#include "launcher/utils/platform.h"
#include "launcher/utils/posix/program_output.h"

extern char** environ;

namespace vm {

Result<std::string> Platform::executablePath() {
  char buf[PATH_MAX];
  const ssize_t n = ::readlink("/proc/self/exe", buf, sizeof buf - 1);
  if (n < 0) return makeError(std::string("readlink /proc/self/exe: ") + std::strerror(errno));
  std::string path(buf, static_cast<size_t>(n));
  // Once a self-update replaced the file, the link names the old one as "... (deleted)"; the
  // executable's file is the one now at that path.
  constexpr std::string_view kDeleted = " (deleted)";
  if (path.ends_with(kDeleted)) path.resize(path.size() - kDeleted.size());
  return path;
}

Result<uint64_t> Platform::freeSpace(const std::string& folder) {
  struct statvfs st {};
  if (::statvfs(folder.c_str(), &st) != 0) return makeError(folder + ": " + std::strerror(errno));
  return static_cast<uint64_t>(st.f_bavail) * static_cast<uint64_t>(st.f_frsize);
}

namespace {

// Starts argv[0] (never through a shell) with standard input on the null device and standard
// output and error on `output` (the null device when it is -1), and waits for it.
Result<int> spawnAndWait(const std::vector<std::string>& argv, int output) {
  if (argv.empty()) return makeError("no program");
  std::vector<char*> args;
  for (const auto& a : argv) args.push_back(const_cast<char*>(a.c_str()));
  args.push_back(nullptr);

  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_addopen(&actions, 0, "/dev/null", O_RDONLY, 0);
  for (int fd : {1, 2}) {
    if (output < 0)
      posix_spawn_file_actions_addopen(&actions, fd, "/dev/null", O_WRONLY, 0);
    else
      posix_spawn_file_actions_adddup2(&actions, output, fd);
  }
  // Only the three streams pass: descriptors of libraries that are not close-on-exec (the web
  // view's, libcurl's own socket pair, the HTTP server's accepted sockets) are closed as well.
  if (const int rc = posix_spawn_file_actions_addclosefrom_np(&actions, 3); rc != 0) {
    posix_spawn_file_actions_destroy(&actions);
    return makeError("spawn " + argv[0] + ": " + std::strerror(rc));
  }
  // The child starts with default signal handling whatever the launcher blocks or ignores.
  posix_spawnattr_t attr;
  posix_spawnattr_init(&attr);
  sigset_t none, defaults;
  sigemptyset(&none);
  sigemptyset(&defaults);
  for (int sig : {SIGPIPE, SIGINT, SIGTERM, SIGHUP, SIGCHLD}) sigaddset(&defaults, sig);
  posix_spawnattr_setsigmask(&attr, &none);
  posix_spawnattr_setsigdefault(&attr, &defaults);
  posix_spawnattr_setflags(&attr, POSIX_SPAWN_SETSIGMASK | POSIX_SPAWN_SETSIGDEF);
  pid_t pid = 0;
  // A program name without a slash is looked up on PATH, as a shell would, but never run by one.
  const bool search = argv[0].find('/') == std::string::npos;
  const int rc = search ? posix_spawnp(&pid, argv[0].c_str(), &actions, &attr, args.data(), environ)
                        : posix_spawn(&pid, argv[0].c_str(), &actions, &attr, args.data(), environ);
  posix_spawn_file_actions_destroy(&actions);
  posix_spawnattr_destroy(&attr);
  if (rc != 0) return makeError("fork/exec " + argv[0] + ": " + std::strerror(rc));
  int status = 0;
  while (::waitpid(pid, &status, 0) < 0) {
    if (errno != EINTR) return makeError(std::string("wait: ") + std::strerror(errno));
  }
  if (WIFEXITED(status)) return WEXITSTATUS(status);
  if (WIFSIGNALED(status)) return 128 + WTERMSIG(status);
  return -1;
}

}  // namespace

Result<int> Platform::runAndWait(const std::vector<std::string>& argv) {
  return spawnAndWait(argv, -1);
}

Result<ProgramRun> runCollectingOutput(const std::vector<std::string>& argv) {
  // A file rather than a pipe: the program may write any amount before it ends, and nothing
  // has to read while it runs. The name goes at once; the open file is all that is needed.
  auto out = file::createUnique(Platform().tempFolder() + "/program-output-");
  if (!out) return out.error();
  (void)file::removeFile(out->path);
  auto status = spawnAndWait(argv, static_cast<int>(out->file.native()));
  if (!status) return status.error();
  ProgramRun run;
  run.status = *status;
  char buf[16384];
  for (;;) {
    auto n = out->file.readAt(buf, sizeof buf, run.output.size());
    if (!n) return n.error();
    if (*n == 0) break;
    run.output.append(buf, *n);
  }
  return run;
}

std::string Platform::osVersion() {
  struct utsname u {};
  if (::uname(&u) != 0) return "0.0.0";
  // "6.1.0-18-amd64" -> "6.1.0"
  int major = 0, minor = 0, patch = 0;
  std::sscanf(u.release, "%d.%d.%d", &major, &minor, &patch);
  return std::to_string(major) + "." + std::to_string(minor) + "." + std::to_string(patch & 0xFFFF);
}

std::string Platform::osName() {
  return "linux";
}

std::string Platform::tempFolder() {
  std::error_code ec;
  auto p = std::filesystem::temp_directory_path(ec);
  return ec ? std::string("/tmp") : p.string();
}

void Platform::explore(const std::string& folder) {
  (void)runAndWait({"xdg-open", folder});
}

}  // namespace vm
