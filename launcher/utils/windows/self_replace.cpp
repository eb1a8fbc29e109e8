#include "launcher/utils/self_replace.h"

#include <windows.h>

#include "launcher/base/file.h"
#include "launcher/base/windows/system_error.h"
#include "launcher/base/windows/utf16.h"
#include "launcher/utils/self_replace_parts.h"

namespace vm::selfreplace {

namespace {

int move(const char* from, const char* to, DWORD flags) {
  const std::wstring wideFrom = toUTF16Ptr(from), wideTo = toUTF16Ptr(to);
  if (wideFrom.empty() || wideTo.empty()) return ERROR_INVALID_NAME;
  // Write-through: the call returns once the rename is on the disk, so a power cut cannot
  // leave the executable's name pointing nowhere.
  if (::MoveFileExW(wideFrom.c_str(), wideTo.c_str(), flags | MOVEFILE_WRITE_THROUGH)) return 0;
  const DWORD err = ::GetLastError();
  return err == 0 ? ERROR_GEN_FAILURE : static_cast<int>(err);
}

std::string ownExecutable() {
  std::wstring buffer(32768, L'\0');
  const DWORD n = ::GetModuleFileNameW(nullptr, buffer.data(), static_cast<DWORD>(buffer.size()));
  return n == 0 || n >= buffer.size() ? std::string()
                                      : fromUTF16(std::wstring_view(buffer.data(), n));
}

std::string folderOf(const std::string& path) {
  const size_t cut = path.find_last_of("\\/");
  return cut == std::string::npos ? std::string(".") : path.substr(0, cut);
}

}  // namespace

namespace detail {

int failureCode(int result) {
  return result;
}
std::string failureText(int code) {
  return windowsErrorText(static_cast<unsigned long>(code));
}

}  // namespace detail

FileOps systemFileOps() {
  // The running executable's file can be renamed but not replaced under its name; a second
  // name for it would not make it replaceable. So the old file is always renamed aside.
  return {[](const char*, const char*) { return static_cast<int>(ERROR_NOT_SUPPORTED); },
          [](const char* a, const char* b) { return move(a, b, MOVEFILE_REPLACE_EXISTING); }};
}

void removeLeftovers(const std::string& target) {
  const std::string folder = folderOf(target);
  const std::string aside = asidePrefix(target).substr(folder.size() + 1);
  const std::string staging = stagingPrefix(target).substr(folder.size() + 1);
  const auto self = file::status(ownExecutable());
  WIN32_FIND_DATAW found{};
  const std::wstring pattern = toUTF16Ptr(folder + "\\*");
  HANDLE search = ::FindFirstFileExW(pattern.c_str(), FindExInfoBasic, &found,
                                     FindExSearchNameMatch, nullptr, 0);
  if (search == INVALID_HANDLE_VALUE) return;
  do {
    const std::string name = fromUTF16(found.cFileName);
    if (!name.starts_with(aside) && !name.starts_with(staging)) continue;
    const std::string path = folder + "\\" + name;
    const auto entry = file::linkStatus(path);
    if (!entry || entry->kind != file::Kind::Regular) continue;
    if (self && entry->sameFileAs(*self)) continue;
    // A file still running (another launcher's old executable) cannot be deleted: it stays
    // until a later start.
    (void)file::removeFile(path);
  } while (::FindNextFileW(search, &found));
  ::FindClose(search);
}

}  // namespace vm::selfreplace
