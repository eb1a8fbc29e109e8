// The real launcher started as a child process, with posix_spawn.
#include <fcntl.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <fstream>
#include <sstream>

#include "test_support.h"

// Starts the launcher on a merged environment, follows it by its pid and reaps it. The constructor
// lays out environment, arguments and file actions, and keeps the pid only if the spawn succeeds.
// wait() polls for the end and stores the exit code, which also tells the destructor that no child
// is left to kill.
extern char** environ;

namespace vm::test {

LauncherProcess::LauncherProcess(const TempDir& dir, std::map<std::string, std::string> env,
                                 std::vector<std::string> args, std::string cwd) {
  const fs::path exe = prepare(dir);

  std::map<std::string, std::string> vars;
  for (char** e = environ; *e; ++e) {
    std::string kv = *e;
    // Split at the first '=', so a value may hold more of them: A=b=c gives A and b=c.
    auto eq = kv.find('=');
    if (eq != std::string::npos) vars[kv.substr(0, eq)] = kv.substr(eq + 1);
  }
  vars["VELLMARCH_SHELL"] = "browser";
  vars["VELLMARCH_BROWSER_URL_FILE"] = urlFile_;
  vars["XDG_RUNTIME_DIR"] = (dir / "runtime").string();
  if (!env.count("VELLMARCH_WAKE_PORT")) vars["VELLMARCH_WAKE_PORT"] = std::to_string(freePort());
  // The caller's entries come last and so win over the inherited ones and those set above.
  for (auto& [k, v] : env) vars[k] = v;
  urlFile_ = vars["VELLMARCH_BROWSER_URL_FILE"];  // a test may name a URL file of its own
  std::vector<std::string> envStrings;
  for (auto& [k, v] : vars) envStrings.push_back(k + "=" + v);
  // Pointers are taken only once envStrings is full: growing it could move the strings and leave
  // them dangling.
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
  // File actions run in the order they were added, so this path is opened before the change of
  // folder below.
  posix_spawn_file_actions_addopen(&actions, 2, stderrPath_.c_str(), O_WRONLY | O_CREAT | O_TRUNC,
                                   0600);
  const std::string workdir = cwd.empty() ? dir.str() : cwd;
  posix_spawn_file_actions_addchdir_np(&actions, workdir.c_str());
  pid_t pid = 0;
  if (posix_spawn(&pid, argv[0], &actions, nullptr, argv.data(), envp.data()) == 0) pid_ = pid;
  posix_spawn_file_actions_destroy(&actions);
}

LauncherProcess::~LauncherProcess() {
  // A child that wait() has reaped is left alone, as its pid may belong to another process by now.
  // The waitpid after the kill keeps a zombie from staying behind.
  if (pid_ > 0 && exitCode_ < 0) {
    ::kill(pid_, SIGKILL);
    int status;
    ::waitpid(pid_, &status, 0);
  }
}

int LauncherProcess::wait(std::chrono::milliseconds limit) {
  if (exitCode_ >= 0) return exitCode_;
  const auto end = std::chrono::steady_clock::now() + limit;
  while (std::chrono::steady_clock::now() < end) {
    int status = 0;
    if (::waitpid(pid_, &status, WNOHANG) == pid_) {
      // A death by signal is reported as shells do, 128 plus its number: SIGKILL (9) gives 137.
      exitCode_ = WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
      return exitCode_;
    }
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
  }
  return -1;
}

void LauncherProcess::signal(int sig) {
  ::kill(pid_, sig);
}

std::string changeDataDirCancelled(LauncherProcess& launcher, const std::string& title) {
  return launcher.call("ChangeDataDir", "[" + jsonText(title) + "]");
}

}  // namespace vm::test
