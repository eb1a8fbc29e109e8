#pragma once
// The native folder dialog, shown without blocking the main loop.
#include <gtk/gtk.h>

#include <functional>
#include <string>

#include "launcher/base/result.h"

namespace vm::shell {

// Shows a modal folder chooser over parent (main loop only), open at startFolder when it is not
// empty, that can create folders and hides hidden files. done runs once on the main loop with
// the chosen path, "" when cancelled or closed, or an error. Returns the dialog:
// gtk_dialog_response(GTK_RESPONSE_CANCEL) closes it early with "".
GtkWidget* showFolderChooser(GtkWindow* parent, const std::string& title,
                             const std::string& startFolder,
                             std::function<void(Result<std::string>)> done);

}  // namespace vm::shell
