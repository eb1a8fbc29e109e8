#pragma once
// A small tmpfs of its own: another file system, and one that fills up, in bytes or in inodes.
// Mounting needs root; a test skips when it is refused. Unmounted before the folder that holds
// it goes.
#include <sys/mount.h>

#include <filesystem>
#include <string>

namespace vm::test {

class TmpfsMount {
 public:
  // `options` as mount takes them for a tmpfs: "size=1m", "nr_inodes=16".
  TmpfsMount(const std::filesystem::path& where, const std::string& options) : where_(where) {
    std::filesystem::create_directories(where);
    mounted_ = ::mount("tmpfs", where.c_str(), "tmpfs", 0, options.c_str()) == 0;
  }
  ~TmpfsMount() {
    if (mounted_) ::umount2(where_.c_str(), MNT_DETACH);
  }
  TmpfsMount(const TmpfsMount&) = delete;
  TmpfsMount& operator=(const TmpfsMount&) = delete;
  bool mounted() const { return mounted_; }
  // New limits for what is already there ("nr_inodes=5"); none below what is in use.
  bool limit(const std::string& options) {
    return ::mount("tmpfs", where_.c_str(), "tmpfs", MS_REMOUNT, options.c_str()) == 0;
  }

 private:
  std::filesystem::path where_;
  bool mounted_ = false;
};

}  // namespace vm::test
