#include "launcher/main/single_instance.h"

#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdlib>

#include "launcher/base/environment.h"

namespace vm {

namespace {
constexpr const char* kLockName = "Vellmarch_Launcher_H7W4T8CJ3K.lock";
}

std::string instanceLockPath() {
  if (const auto runtime = environmentVariable("XDG_RUNTIME_DIR"); runtime && !runtime->empty())
    return *runtime + "/" + kLockName;
  // A folder of the user's own in the temp folder, so another user cannot hold our lock.
  std::string tmp = environmentVariable("TMPDIR").value_or("");
  if (tmp.empty()) tmp = "/tmp";
  std::string folder = tmp + "/vellmarch-" + std::to_string(::getuid());
  ::mkdir(folder.c_str(), 0700);
  struct stat st {};
  if (::lstat(folder.c_str(), &st) != 0 || !S_ISDIR(st.st_mode) || st.st_uid != ::getuid()) {
    folder = tmp;
  } else {
    ::chmod(folder.c_str(), 0700);
  }
  return folder + "/" + kLockName;
}

InstanceLock acquireInstanceLock() {
  InstanceLock lock;
  const int fd =
      ::open(instanceLockPath().c_str(), O_RDWR | O_CREAT | O_CLOEXEC | O_NOFOLLOW, 0600);
  lock.handle = fd;
  if (fd < 0) {
    lock.acquired = true;  // no lock can be had at all: run anyway, as a failed create does
    return lock;
  }
  lock.acquired = ::flock(fd, LOCK_EX | LOCK_NB) == 0;
  return lock;
}

}  // namespace vm
