// The launcher executable's subsystem, read from its PE header as the loader reads it: a GUI
// program, so that a start from Explorer opens no console and closing a console cannot end it.
#include <gtest/gtest.h>
#include <windows.h>

#include <cstring>

#include "launcher/base/path.h"
#include "test_support.h"

namespace vm::test {
namespace {

TEST(WindowsSubsystem, TheLauncherIsAGuiProgram) {
  const std::string image = readFile(path::fromUtf8(LAUNCHER_EXE));
  ASSERT_GE(image.size(), sizeof(IMAGE_DOS_HEADER)) << LAUNCHER_EXE;
  IMAGE_DOS_HEADER dos;
  std::memcpy(&dos, image.data(), sizeof dos);
  ASSERT_EQ(dos.e_magic, IMAGE_DOS_SIGNATURE);
  const size_t at = static_cast<size_t>(dos.e_lfanew);
  ASSERT_GE(image.size(), at + sizeof(IMAGE_NT_HEADERS64));
  IMAGE_NT_HEADERS64 nt;
  std::memcpy(&nt, image.data() + at, sizeof nt);
  ASSERT_EQ(nt.Signature, IMAGE_NT_SIGNATURE);
  ASSERT_EQ(nt.OptionalHeader.Magic, IMAGE_NT_OPTIONAL_HDR64_MAGIC);
  EXPECT_EQ(nt.OptionalHeader.Subsystem, IMAGE_SUBSYSTEM_WINDOWS_GUI);
}

}  // namespace
}  // namespace vm::test
