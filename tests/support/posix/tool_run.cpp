/*
 * Runs a tool to its end and returns its exit code with what it wrote. Both outputs go to files in
 * the scratch directory, so a tool that writes a lot never blocks on a full pipe while it is
 * waited for. The file names are fixed, so runs that share a scratch directory must follow one
 * another.
 */
#include "tests/support/tool_run.h"

#include <fcntl.h>
#include <spawn.h>
#include <sys/wait.h>

#include "tests/support/test_support.h"

extern char** environ;

namespace vm::test {

ToolRun runTool(const std::vector<std::string>& argv, const std::filesystem::path& scratch) {
  // A copy, because posix_spawn takes pointers to non-const characters.
  std::vector<std::string> args = argv;
  std::vector<char*> raw;
  for (auto& a : args) raw.push_back(a.data());
  raw.push_back(nullptr);
  const std::string outPath = (scratch / "tool-stdout").string();
  const std::string errPath = (scratch / "tool-stderr").string();
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_addopen(&actions, 0, "/dev/null", O_RDONLY, 0);
  posix_spawn_file_actions_addopen(&actions, 1, outPath.c_str(), O_WRONLY | O_CREAT | O_TRUNC,
                                   0600);
  posix_spawn_file_actions_addopen(&actions, 2, errPath.c_str(), O_WRONLY | O_CREAT | O_TRUNC,
                                   0600);
  ToolRun run;
  pid_t pid = 0;
  // PATH is not searched, so argv[0] must be a path. When the spawn fails, `run` keeps its
  // defaults.
  if (posix_spawn(&pid, raw[0], &actions, nullptr, raw.data(), environ) == 0) {
    int status = 0;
    ::waitpid(pid, &status, 0);
    run.code = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    run.out = readFile(outPath);
    run.err = readFile(errPath);
  }
  posix_spawn_file_actions_destroy(&actions);
  return run;
}

}  // namespace vm::test
