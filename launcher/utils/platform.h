#pragma once
// The operating system as the App sees it. One class, implemented in utils/posix/ and
// utils/windows/ (with the portable parts in utils/*.cpp); tests derive from it to replace a
// single facility (free space, say).
#include <cstdint>
#include <string>
#include <vector>

#include "launcher/base/file.h"
#include "launcher/base/result.h"

namespace vm {

class Platform {
 public:
  virtual ~Platform() = default;

  // Path of the running executable (the file, not its folder).
  virtual Result<std::string> executablePath();
  // The user's preferred UI languages, most preferred first, as names such as "en-US".
  virtual Result<std::vector<std::string>> preferredLanguages();
  // Free bytes available to this user on the volume that holds `folder`.
  virtual Result<uint64_t> freeSpace(const std::string& folder);
  // Starts argv[0] with the arguments (never through a shell), standard streams on the null
  // device, and waits; answers the exit status, or an error naming why it could not run.
  virtual Result<int> runAndWait(const std::vector<std::string>& argv);
  // The command that stops a system service and waits for it, as an argument vector. The
  // program comes from the system's own folders, never from PATH.
  virtual std::vector<std::string> serviceStopCommand(const std::string& service);
  // "major.minor.patch" of the kernel.
  virtual std::string osVersion();
  // The system's name as the analytics service knows it: "linux", "windows".
  virtual std::string osName();
  // Hardware address of the first network adapter that has one, as lower-case hex digits.
  virtual std::string macAddress();
  // Opens a folder in the desktop's file manager and waits for the opener to end.
  virtual void explore(const std::string& folder);
  // Copies a folder tree: regular files only, empty folders and hidden files skipped, targets
  // overwritten, modification times kept, symbolic links never followed. Answers the paths of
  // the files copied, relative to `from` and separated by "/".
  virtual Result<std::vector<std::string>> copyTree(const std::string& from, const std::string& to);
  // Flushes the data of an open file to the disk; `path` names it in an error.
  virtual Result<void> flushFile(file::File& file, const std::string& path);
  // Pushes everything written to the volume that holds `folder` out to the disk, in one call
  // however many files that is.
  virtual Result<void> flushVolume(const std::string& folder);
  // The user's temporary folder.
  virtual std::string tempFolder();
  // Puts the content of the open file in place of the running executable's file (the
  // self-update facility); on failure the file is as it was.
  virtual Result<void> replaceExecutable(const file::File& content);
};

}  // namespace vm
