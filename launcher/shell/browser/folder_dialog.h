#pragma once
// The system's own folder dialog for the browser shell, where the system has one that a program
// shows without a window toolkit; elsewhere the page asks for the path.
#include <functional>
#include <string>

#include "launcher/base/result.h"

namespace vm::shell {

// Shows a modal folder dialog with the title, open at the start folder (none when empty), and
// waits: the chosen path, "" when cancelled, or an error. It can create folders and hides hidden
// files.
using FolderDialog =
    std::function<Result<std::string>(const std::string& title, const std::string& startFolder)>;

// The system's dialog, or an empty one where the system has none.
FolderDialog systemFolderDialog();

}  // namespace vm::shell
