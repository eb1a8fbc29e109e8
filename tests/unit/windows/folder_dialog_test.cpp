// The system's folder dialog, shown on a thread of its own as a shell shows it from a call,
// found among the process's windows and answered as the user would answer it.
#include "launcher/utils/windows/folder_dialog.h"

#include <gtest/gtest.h>
#include <windows.h>

#include <chrono>
#include <future>

#include "launcher/base/path.h"
#include "launcher/base/windows/utf16.h"
#include "test_support.h"
#include "tests/support/windows/dialog_window.h"

namespace vm::test {
namespace {

using namespace std::chrono_literals;

// Waits for the dialog's answer while this thread keeps its windows answering.
Result<std::string> answerOf(std::future<Result<std::string>>& picked) {
  for (int i = 0; i < 3000 && picked.wait_for(0ms) != std::future_status::ready; ++i) pumpFor(10ms);
  if (picked.wait_for(0ms) != std::future_status::ready) return makeError("the dialog stayed");
  return picked.get();
}

TEST(FolderDialog, PicksFoldersOfTheFileSystemAndLeavesHiddenFilesHidden) {
  const windows::ComApartment apartment;
  ASSERT_TRUE(apartment.ok());
  TempDir start;
  auto dialog = windows::makeFolderDialog("Choose", path::toUtf8(start.path()));
  ASSERT_TRUE(dialog) << dialog.error().message;
  FILEOPENDIALOGOPTIONS options = 0;
  ASSERT_EQ((*dialog)->GetOptions(&options), S_OK);
  EXPECT_TRUE(options & FOS_PICKFOLDERS);
  EXPECT_TRUE(options & FOS_FORCEFILESYSTEM);
  EXPECT_TRUE(options & FOS_PATHMUSTEXIST);
  EXPECT_FALSE(options & FOS_FORCESHOWHIDDEN);
  EXPECT_FALSE(options & FOS_ALLOWMULTISELECT);
  // It opens at the folder it was given.
  IShellItem* rawFolder = nullptr;
  ASSERT_EQ((*dialog)->GetFolder(&rawFolder), S_OK);
  const windows::ComPtr<IShellItem> folder(rawFolder);
  wchar_t* shown = nullptr;
  ASSERT_EQ(folder->GetDisplayName(SIGDN_FILESYSPATH, &shown), S_OK);
  EXPECT_EQ(std::filesystem::path(shown), start.path());
  ::CoTaskMemFree(shown);
}

// Shows the dialog over a window of this thread, as the launcher's window owns it, with a title
// beyond the system's narrow code page.
class FolderDialogShown : public ::testing::Test {
 protected:
  void SetUp() override {
    owner = ::CreateWindowExW(0, L"STATIC", L"owner", WS_OVERLAPPED, 0, 0, 200, 100, nullptr,
                              nullptr, ::GetModuleHandleW(nullptr), nullptr);
    ASSERT_NE(owner, nullptr);
    picked = std::async(std::launch::async, [this] {
      return windows::pickFolder(owner, path::toUtf8(L"Ordner wählen 游戏"), "");
    });
    dialog = waitForDialog(::GetCurrentProcessId(), L"Ordner wählen 游戏");
    ASSERT_NE(dialog, nullptr) << "no dialog came up";
  }
  void TearDown() override {
    if (dialog && picked.valid()) cancelDialog(dialog);
    if (picked.valid()) (void)answerOf(picked);
    if (owner) ::DestroyWindow(owner);
  }

  HWND owner = nullptr;
  HWND dialog = nullptr;
  std::future<Result<std::string>> picked;
};

TEST_F(FolderDialogShown, IsOwnedByTheWindowAndAnswersEmptyWhenCancelled) {
  EXPECT_EQ(::GetWindow(dialog, GW_OWNER), owner);
  cancelDialog(dialog);
  auto answer = answerOf(picked);
  ASSERT_TRUE(answer) << answer.error().message;
  EXPECT_EQ(*answer, "");
}

TEST_F(FolderDialogShown, AnswersTheFolderTypedIntoItAsUtf8) {
  TempDir dir;
  const std::filesystem::path chosen = dir.path() / path::fromUtf8("Ordner Ä ö 游戏");
  std::filesystem::create_directories(chosen);
  ASSERT_NE(findEdit(dialog), nullptr) << "the dialog has no box for a typed path";
  typePathAndConfirm(dialog, chosen.wstring());
  auto answer = answerOf(picked);
  ASSERT_TRUE(answer) << answer.error().message;
  EXPECT_EQ(*answer, path::toUtf8(chosen));
}

}  // namespace
}  // namespace vm::test
