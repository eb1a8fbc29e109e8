// The data folder's tree copy with Windows' own meaning of a hidden file.
#include <gtest/gtest.h>
#include <windows.h>

#include <algorithm>
#include <filesystem>
#include <fstream>

#include "launcher/base/path.h"
#include "launcher/utils/platform.h"

namespace vm::test {
namespace {

namespace fs = std::filesystem;

// Makes the parent folders first, so a nested path needs no setup. The temporary stream closes at
// the end of its statement, so the file is complete before attributes are set on it.
void write(const fs::path& path, const char* text) {
  fs::create_directories(path.parent_path());
  std::ofstream(path, std::ios::binary) << text;
}

TEST(WindowsTreeCopy, SkipsHiddenAndSystemFilesButNotDotNames) {
  const fs::path root = fs::temp_directory_path() / L"vellmarch-tree-copy-\u00e4";
  // A run that stops at the ASSERT below leaves its tree behind; a missing folder is no error
  // here.
  fs::remove_all(root);
  const fs::path from = root / L"from", to = root / L"to \u4e2d";
  write(from / L"a.txt", "a");
  write(from / L".dot.txt", "dot");  // a dot says nothing here (wine marks such names hidden)
  // Read back from the file itself, so the expected list follows the attribute the copy will meet.
  const bool dotHidden =
      (::GetFileAttributesW((from / L".dot.txt").c_str()) & FILE_ATTRIBUTE_HIDDEN) != 0;
  write(from / L"sub" / L"\u00e4\u00f6.bin", "umlaut");
  write(from / L"hidden.txt", "h");
  ::SetFileAttributesW((from / L"hidden.txt").c_str(), FILE_ATTRIBUTE_HIDDEN);
  write(from / L"system.txt", "s");
  ::SetFileAttributesW((from / L"system.txt").c_str(), FILE_ATTRIBUTE_SYSTEM);
  fs::create_directories(from / L"empty");

  Platform platform;
  auto copied = platform.copyTree(path::toUtf8(from), path::toUtf8(to));
  ASSERT_TRUE(copied) << copied.error().message;
  // The test relies on no order in the returned names.
  std::sort(copied->begin(), copied->end());
  // Names come back relative to the source, with "/" and in UTF-8: U+00E4 is C3 A4, U+00F6 is C3
  // B6.
  std::vector<std::string> expected = {"a.txt", "sub/\xc3\xa4\xc3\xb6.bin"};
  // "." (0x2E) sorts before "a" (0x61), so the front keeps the list sorted.
  if (!dotHidden) expected.insert(expected.begin(), ".dot.txt");
  EXPECT_EQ(*copied, expected);
  EXPECT_TRUE(fs::exists(to / L"sub" / L"\u00e4\u00f6.bin"));
  EXPECT_FALSE(fs::exists(to / L"hidden.txt"));
  EXPECT_FALSE(fs::exists(to / L"system.txt"));
  EXPECT_FALSE(fs::exists(to / L"empty"));
  EXPECT_EQ(fs::last_write_time(to / L"a.txt"), fs::last_write_time(from / L"a.txt"));

  ::SetFileAttributesW((from / L"hidden.txt").c_str(), FILE_ATTRIBUTE_NORMAL);
  ::SetFileAttributesW((from / L"system.txt").c_str(), FILE_ATTRIBUTE_NORMAL);
  fs::remove_all(root);
}

}  // namespace
}  // namespace vm::test
