// The Edge window, with a stand-in registered where Edge registers itself.
#include "launcher/shell/browser/page_window.h"

#include <gtest/gtest.h>
#include <windows.h>

#include <condition_variable>
#include <mutex>

namespace vm::test {
namespace {

constexpr wchar_t kEdgeKey[] =
    L"SOFTWARE\\Microsoft\\Windows\\CurrentVersion\\App Paths\\msedge.exe";

bool machineHasEdge() {
  DWORD size = 0;
  return ::RegGetValueW(HKEY_LOCAL_MACHINE, kEdgeKey, nullptr, RRF_RT_REG_SZ, nullptr, nullptr,
                        &size) == ERROR_SUCCESS;
}

// Registers `program` as this user's Edge for the test's life.
class StandInEdge {
 public:
  explicit StandInEdge(const std::wstring& program) {
    ::RegSetKeyValueW(HKEY_CURRENT_USER, kEdgeKey, nullptr, REG_SZ, program.c_str(),
                      static_cast<DWORD>((program.size() + 1) * sizeof(wchar_t)));
  }
  ~StandInEdge() { ::RegDeleteKeyW(HKEY_CURRENT_USER, kEdgeKey); }
};

std::wstring systemTool(const wchar_t* name) {
  wchar_t folder[MAX_PATH];
  const UINT n = ::GetSystemDirectoryW(folder, MAX_PATH);
  return std::wstring(folder, n) + L"\\" + name;
}

TEST(EdgeWindow, ItsProgramEndingIsTheWindowsCloseRequest) {
  if (machineHasEdge()) GTEST_SKIP() << "a real Edge is installed; the stand-in would not be used";
  const auto open = shell::systemPageWindow();
  ASSERT_TRUE(open);
  {
    // Without Edge the shell falls back to the system browser.
    auto none = open("http://127.0.0.1:1/", shell::WindowOptions{}, [] {});
    EXPECT_FALSE(none);
  }
  // cmd.exe ignores the arguments meant for Edge and ends at once, as a closed window does.
  StandInEdge edge(systemTool(L"cmd.exe"));
  std::mutex mu;
  std::condition_variable cv;
  bool closed = false;
  auto window = open("http://127.0.0.1:1/#token=x", shell::WindowOptions{}, [&] {
    std::lock_guard lock(mu);
    closed = true;
    cv.notify_all();
  });
  ASSERT_TRUE(window) << window.error().message;
  std::unique_lock lock(mu);
  cv.wait(lock, [&] { return closed; });
  lock.unlock();
  window->reset();  // joins its watch
}

}  // namespace
}  // namespace vm::test
