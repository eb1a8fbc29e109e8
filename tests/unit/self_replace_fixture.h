/*
 * Sets up an old executable and its replacement in a temporary folder, and gives tests the means
 * to open either one and to list what a folder holds afterwards.
 */
#pragma once
// An executable's file about to be replaced, and what the tests look at afterwards.
#include <algorithm>
#include <filesystem>
#include <string>
#include <string_view>
#include <vector>

#include "launcher/base/file.h"
#include "tests/support/test_support.h"

namespace vm::test {

inline std::vector<std::string> namesIn(const fs::path& dir) {
  std::vector<std::string> names;
  for (const auto& e : fs::directory_iterator(dir)) names.push_back(e.path().filename().string());
  // Directory iteration has no fixed order; sorting lets tests compare whole lists.
  std::sort(names.begin(), names.end());
  return names;
}

inline file::File openRead(const fs::path& p) {
  auto opened = file::openRead(p.string());
  EXPECT_TRUE(opened) << opened.error().message;
  return opened ? std::move(*opened) : file::File();
}

struct ReplaceFixture {
  TempDir dir;
  fs::path target = dir / "bin" / "vellmarch-launcher";
  // Kept outside bin, so a listing of bin shows just the target and what the replacement left
  // there.
  fs::path source = dir / "new.tmp";
  ReplaceFixture(std::string_view oldContent, std::string_view newContent) {
    writeFile(target, oldContent);
    writeFile(source, newContent);
  }
};

}  // namespace vm::test
