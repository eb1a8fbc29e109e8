#include "launcher/main/single_instance.h"

#include <gtest/gtest.h>
#include <windows.h>

#include "windows/launcher_slot.h"

namespace vm::test {
namespace {

TEST(WindowsSingleInstance, TheSecondLauncherFindsTheFirstOnesMutex) {
  const LauncherSlot slot;  // no launcher of another test holds the mutex meanwhile
  const InstanceLock first = acquireInstanceLock();
  ASSERT_TRUE(first.acquired);
  ASSERT_NE(first.handle, 0);
  // The name lives in the session's namespace, where every process of the session finds it.
  EXPECT_EQ(instanceLockPath(), "Vellmarch_Launcher_H7W4T8CJ3K");
  HANDLE opened = ::OpenMutexW(SYNCHRONIZE, FALSE, L"Local\\Vellmarch_Launcher_H7W4T8CJ3K");
  EXPECT_NE(opened, nullptr);
  if (opened) ::CloseHandle(opened);

  const InstanceLock second = acquireInstanceLock();
  EXPECT_FALSE(second.acquired);
  EXPECT_NE(second.handle, 0);  // the opened handle, which the launcher logs
  ::CloseHandle(reinterpret_cast<HANDLE>(second.handle));

  // The owner keeps it until its end; once it is gone a new launcher owns a new one.
  ::CloseHandle(reinterpret_cast<HANDLE>(first.handle));
  const InstanceLock later = acquireInstanceLock();
  EXPECT_TRUE(later.acquired);
  ::CloseHandle(reinterpret_cast<HANDLE>(later.handle));
}

}  // namespace
}  // namespace vm::test
