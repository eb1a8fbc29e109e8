// Pushing everything written below a folder out to the disk. Flushing the volume's own handle
// does it in one call but needs administrator rights (the released launcher has them); without
// them each file below the folder is flushed, which the system allows any writer of the file.
#include <windows.h>

#include "launcher/base/windows/system_error.h"
#include "launcher/base/windows/utf16.h"
#include "launcher/utils/platform.h"

namespace vm {

namespace {

class Handle {
 public:
  explicit Handle(HANDLE h) : h_(h) {}
  ~Handle() {
    if (h_ != INVALID_HANDLE_VALUE) ::CloseHandle(h_);
  }
  Handle(const Handle&) = delete;
  Handle& operator=(const Handle&) = delete;
  HANDLE get() const { return h_; }
  bool ok() const { return h_ != INVALID_HANDLE_VALUE; }

 private:
  HANDLE h_;
};

// The device of the volume that holds `folder` ("\\?\Volume{...}"), through mount points.
Result<std::wstring> volumeDevice(const std::wstring& folder) {
  wchar_t root[MAX_PATH + 1];
  if (!::GetVolumePathNameW(folder.c_str(), root, MAX_PATH + 1))
    return makeError(lastErrorText("GetVolumePathName"));
  wchar_t volume[64];
  if (!::GetVolumeNameForVolumeMountPointW(root, volume, 64))
    return makeError(lastErrorText("GetVolumeNameForVolumeMountPoint"));
  std::wstring device = volume;
  if (!device.empty() && device.back() == L'\\') device.pop_back();  // the device, not its root
  return device;
}

// Every regular file below `folder`; links (reparse points) are not followed.
Result<void> flushFilesBelow(const std::wstring& folder) {
  WIN32_FIND_DATAW found{};
  HANDLE search = ::FindFirstFileExW((folder + L"\\*").c_str(), FindExInfoBasic, &found,
                                     FindExSearchNameMatch, nullptr, 0);
  if (search == INVALID_HANDLE_VALUE) return makeError(lastErrorText(fromUTF16(folder)));
  Result<void> outcome;
  do {
    const std::wstring_view name = found.cFileName;
    if (name == L"." || name == L"..") continue;
    if (found.dwFileAttributes & FILE_ATTRIBUTE_REPARSE_POINT) continue;
    const std::wstring path = folder + L"\\" + found.cFileName;
    if (found.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) {
      outcome = flushFilesBelow(path);
    } else {
      Handle file(::CreateFileW(path.c_str(), GENERIC_WRITE,
                                FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr,
                                OPEN_EXISTING, FILE_FLAG_OPEN_REPARSE_POINT, nullptr));
      if (!file.ok() || !::FlushFileBuffers(file.get()))
        outcome = makeError(lastErrorText("flush " + fromUTF16(path)));
    }
  } while (outcome && ::FindNextFileW(search, &found));
  ::FindClose(search);
  return outcome;
}

}  // namespace

Result<void> Platform::flushVolume(const std::string& folder) {
  const std::wstring wide = toUTF16Ptr(folder);
  if (wide.empty()) return makeError(folder + ": not a valid path");
  if (auto device = volumeDevice(wide)) {
    Handle volume(::CreateFileW(device->c_str(), GENERIC_READ | GENERIC_WRITE,
                                FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr, OPEN_EXISTING, 0,
                                nullptr));
    if (volume.ok() && ::FlushFileBuffers(volume.get())) return {};
  }
  if (auto r = flushFilesBelow(wide); !r)
    return makeError("flush the volume of " + folder + ": " + r.error().message);
  return {};
}

}  // namespace vm
