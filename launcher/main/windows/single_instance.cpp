#include "launcher/main/single_instance.h"

#include <windows.h>

#include "launcher/base/windows/utf16.h"

namespace vm {

namespace {
// Without a "Global\" or "Local\" prefix the name lives in the session's own namespace, so
// each user session runs one launcher.
constexpr const char* kMutexName = "Vellmarch_Launcher_H7W4T8CJ3K";
}  // namespace

std::string instanceLockPath() {
  return kMutexName;
}

InstanceLock acquireInstanceLock() {
  const std::wstring name = toUTF16Ptr(kMutexName);
  InstanceLock lock;
  if (HANDLE other = ::OpenMutexW(SYNCHRONIZE, TRUE, name.c_str())) {
    lock.handle = reinterpret_cast<std::intptr_t>(other);  // logged by the caller
    // The player started this one, so it may bring a window to the front; the running
    // launcher, which the wake-up may ask to show its window, may not without this leave.
    ::AllowSetForegroundWindow(ASFW_ANY);
    return lock;
  }
  // Owned from here until the process ends, never released or closed. When another launcher
  // created it in between, this one runs all the same.
  lock.handle = reinterpret_cast<std::intptr_t>(::CreateMutexW(nullptr, TRUE, name.c_str()));
  lock.acquired = true;
  return lock;
}

}  // namespace vm
