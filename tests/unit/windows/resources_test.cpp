// The launcher executable's own resources, read back from the built file as Windows reads them:
// the manifest that makes it elevated and DPI-aware, the version block and the icon group.
#include <gtest/gtest.h>
#include <windows.h>

#include <string>
#include <vector>

#include "launcher/base/path.h"

namespace vm::test {
namespace {

// The built launcher, loaded for its resources only (no code of it runs).
class LauncherImage {
 public:
  LauncherImage()
      : module_(::LoadLibraryExW(path::fromUtf8(LAUNCHER_EXE).c_str(), nullptr,
                                 LOAD_LIBRARY_AS_DATAFILE | LOAD_LIBRARY_AS_IMAGE_RESOURCE)) {}
  ~LauncherImage() {
    if (module_) ::FreeLibrary(module_);
  }
  LauncherImage(const LauncherImage&) = delete;
  LauncherImage& operator=(const LauncherImage&) = delete;

  bool loaded() const { return module_ != nullptr; }

  // The bytes of resource `id` of `type`; empty when there is none.
  std::string resource(LPCWSTR type, LPCWSTR id) const {
    HRSRC found = ::FindResourceW(module_, id, type);
    if (!found) return {};
    HGLOBAL data = ::LoadResource(module_, found);
    const void* bytes = data ? ::LockResource(data) : nullptr;
    if (!bytes) return {};
    return std::string(static_cast<const char*>(bytes), ::SizeofResource(module_, found));
  }

 private:
  HMODULE module_;
};

TEST(WindowsResources, TheManifestAsksForWhatTheLauncherNeeds) {
  const LauncherImage image;
  ASSERT_TRUE(image.loaded()) << LAUNCHER_EXE;
  const std::string manifest = image.resource(RT_MANIFEST, MAKEINTRESOURCEW(1));
  ASSERT_FALSE(manifest.empty()) << "no application manifest";
  for (const char* wanted : {
           R"(level="requireAdministrator" uiAccess="false")",
           "<dpiAware xmlns=\"http://schemas.microsoft.com/SMI/2005/WindowsSettings\">true<",
           ">permonitorv2,system</dpiAwareness>",
           R"(name="Microsoft.Windows.Common-Controls" version="6.0.0.0")",
           R"(type="win32" name="Vellmarch.Launcher" version="1.1.73.0")",
           "{35138b9a-5d96-4fbd-8e2d-a2440225f93a}",  // 7
           "{4a2f28e3-53b9-4441-ba9c-d69d4a4a6e38}",  // 8
           "{1f676c76-80e1-4239-95bb-83d0f6d0da78}",  // 8.1
           "{8e0f7a12-bfb3-4fe8-b9a5-48fd50a15a9a}",  // 10 and 11
       })
    EXPECT_NE(manifest.find(wanted), std::string::npos) << wanted;
}

TEST(WindowsResources, TheVersionBlockCarriesTheConfiguredVersion) {
  const std::wstring exe = path::fromUtf8(LAUNCHER_EXE).wstring();
  DWORD ignored = 0;
  const DWORD size = ::GetFileVersionInfoSizeW(exe.c_str(), &ignored);
  ASSERT_GT(size, 0u) << "no version block";
  std::vector<char> block(size);
  ASSERT_TRUE(::GetFileVersionInfoW(exe.c_str(), 0, size, block.data()));

  VS_FIXEDFILEINFO* fixed = nullptr;
  UINT fixedSize = 0;
  ASSERT_TRUE(::VerQueryValueW(block.data(), L"\\", reinterpret_cast<void**>(&fixed), &fixedSize));
  EXPECT_EQ(fixed->dwFileVersionMS, (1u << 16) | 1u);
  EXPECT_EQ(fixed->dwFileVersionLS, 73u << 16);

  const auto text = [&](const wchar_t* name) {
    wchar_t* value = nullptr;
    UINT length = 0;
    const std::wstring key = std::wstring(L"\\StringFileInfo\\040904B0\\") + name;
    if (!::VerQueryValueW(block.data(), key.c_str(), reinterpret_cast<void**>(&value), &length) ||
        !value)
      return std::wstring();
    return std::wstring(value);
  };
  EXPECT_EQ(text(L"FileVersion"), L"1.1.73.0");
  EXPECT_EQ(text(L"ProductVersion"), L"1.1.73");
}

TEST(WindowsResources, OneIconGroupOfElevenImages) {
  const LauncherImage image;
  ASSERT_TRUE(image.loaded()) << LAUNCHER_EXE;
  // A group is a 6-byte header (reserved, type 1, count) and one 14-byte entry per image.
  const std::string group = image.resource(RT_GROUP_ICON, MAKEINTRESOURCEW(1));
  ASSERT_GE(group.size(), 6u) << "no icon group";
  const auto word = [&](size_t at) {
    return static_cast<unsigned>(static_cast<unsigned char>(group[at])) |
           static_cast<unsigned>(static_cast<unsigned char>(group[at + 1])) << 8;
  };
  EXPECT_EQ(word(2), 1u);  // icons, not cursors
  EXPECT_EQ(word(4), 11u);
  EXPECT_EQ(group.size(), 6u + 14u * word(4));
}

}  // namespace
}  // namespace vm::test
