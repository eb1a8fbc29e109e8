/*
 * Runs the shell's folder picker as one blocking call on the caller's thread. pickFolder joins the
 * COM apartment first, has makeFolderDialog create and set up the dialog, shows it, and turns the
 * chosen item into a UTF-8 path. Each interface pointer goes into a ComPtr once the call that
 * yields it has succeeded, so the early error returns release it.
 */
#include "launcher/utils/windows/folder_dialog.h"

#include "launcher/base/windows/system_error.h"
#include "launcher/base/windows/utf16.h"

namespace vm::windows {

namespace {

Error comError(const std::string& what, HRESULT hr) {
  return windowsError("folder dialog: " + what, static_cast<unsigned long>(hr));
}

}  // namespace

Result<ComPtr<IFileOpenDialog>> makeFolderDialog(const std::string& title,
                                                 const std::string& startFolder) {
  IFileOpenDialog* raw = nullptr;
  HRESULT hr =
      ::CoCreateInstance(CLSID_FileOpenDialog, nullptr, CLSCTX_INPROC_SERVER, IID_PPV_ARGS(&raw));
  if (FAILED(hr)) return comError("CoCreateInstance", hr);
  ComPtr<IFileOpenDialog> dialog(raw);
  FILEOPENDIALOGOPTIONS options = 0;
  // The flags are changed on top of the dialog's own defaults, so options not named here keep
  // their value.
  if (hr = dialog->GetOptions(&options); FAILED(hr)) return comError("GetOptions", hr);
  // Folders, and only ones with a path: a library or a phone's storage has none to move to.
  // Hidden entries stay hidden, whatever the user's Explorer settings say.
  options |= FOS_PICKFOLDERS | FOS_FORCEFILESYSTEM | FOS_PATHMUSTEXIST | FOS_NOCHANGEDIR;
  options &= ~static_cast<FILEOPENDIALOGOPTIONS>(FOS_FORCESHOWHIDDEN | FOS_ALLOWMULTISELECT);
  if (hr = dialog->SetOptions(options); FAILED(hr)) return comError("SetOptions", hr);
  const std::wstring wideTitle = toUTF16Ptr(title);
  if (!wideTitle.empty()) {
    if (hr = dialog->SetTitle(wideTitle.c_str()); FAILED(hr)) return comError("SetTitle", hr);
  }
  // A start folder that is gone leaves the dialog where the system would open it.
  const std::wstring wideStart = toUTF16Ptr(startFolder);
  IShellItem* rawStart = nullptr;
  if (!startFolder.empty() && SUCCEEDED(::SHCreateItemFromParsingName(wideStart.c_str(), nullptr,
                                                                      IID_PPV_ARGS(&rawStart)))) {
    const ComPtr<IShellItem> start(rawStart);
    if (hr = dialog->SetFolder(start.get()); FAILED(hr)) return comError("SetFolder", hr);
  }
  return dialog;
}

Result<std::string> pickFolder(void* ownerWindow, const std::string& title,
                               const std::string& startFolder) {
  // Declared before the dialog and so destroyed after it: the interface pointers must be released
  // before CoUninitialize runs.
  const ComApartment apartment;
  if (!apartment.ok()) return comError("CoInitializeEx", apartment.result());
  auto dialog = makeFolderDialog(title, startFolder);
  if (!dialog) return dialog.error();
  HRESULT hr = (*dialog)->Show(static_cast<HWND>(ownerWindow));
  // Show reports a cancelled dialog as a failure code, so this test has to come before the general
  // one; the caller gets an empty path, not an error.
  if (hr == HRESULT_FROM_WIN32(ERROR_CANCELLED)) return std::string();
  if (FAILED(hr)) return comError("Show", hr);
  IShellItem* rawItem = nullptr;
  if (hr = (*dialog)->GetResult(&rawItem); FAILED(hr)) return comError("GetResult", hr);
  const ComPtr<IShellItem> item(rawItem);
  wchar_t* path = nullptr;
  if (hr = item->GetDisplayName(SIGDN_FILESYSPATH, &path); FAILED(hr))
    return comError("GetDisplayName", hr);
  std::string utf8 = fromUTF16(path);
  ::CoTaskMemFree(path);
  // An empty path must not be returned here, since the caller would take it for a cancelled
  // dialog.
  if (utf8.empty()) return makeError("folder dialog: the chosen path is not valid text");
  return utf8;
}

}  // namespace vm::windows
