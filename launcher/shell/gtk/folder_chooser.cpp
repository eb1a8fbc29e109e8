#include "launcher/shell/gtk/folder_chooser.h"

namespace vm::shell {

namespace {

using Done = std::function<void(Result<std::string>)>;

void onResponse(GtkDialog* dialog, gint response, gpointer data) {
  auto* done = static_cast<Done*>(data);
  // Every response other than accept, closing included, keeps this empty string as its answer.
  Result<std::string> answer = std::string();
  if (response == GTK_RESPONSE_ACCEPT) {
    if (gchar* path = gtk_file_chooser_get_filename(GTK_FILE_CHOOSER(dialog))) {
      answer = std::string(path);
      g_free(path);
    } else {
      answer = makeError("the chosen folder is not a local folder");
    }
  }
  // Exactly one answer, even when a late response follows.
  g_signal_handlers_disconnect_by_data(dialog, data);
  (*done)(std::move(answer));
  // The handler is already disconnected, so destroying the dialog cannot reach the freed callback.
  delete done;
  gtk_widget_destroy(GTK_WIDGET(dialog));
}

}  // namespace

GtkWidget* showFolderChooser(GtkWindow* parent, const std::string& title,
                             const std::string& startFolder, Done done) {
  GtkWidget* dialog = gtk_file_chooser_dialog_new(
      title.c_str(), parent, GTK_FILE_CHOOSER_ACTION_SELECT_FOLDER, "_Cancel", GTK_RESPONSE_CANCEL,
      "_Select", GTK_RESPONSE_ACCEPT, nullptr);
  auto* chooser = GTK_FILE_CHOOSER(dialog);
  gtk_file_chooser_set_create_folders(chooser, TRUE);
  gtk_file_chooser_set_show_hidden(chooser, FALSE);
  gtk_file_chooser_set_local_only(chooser, TRUE);
  // A folder that went away meanwhile leaves the chooser where it would open anyway.
  if (!startFolder.empty()) (void)gtk_file_chooser_set_current_folder(chooser, startFolder.c_str());
  gtk_window_set_modal(GTK_WINDOW(dialog), TRUE);
  gtk_window_set_destroy_with_parent(GTK_WINDOW(dialog), TRUE);
  // Closing by the window manager (GTK_RESPONSE_DELETE_EVENT) arrives here too, as cancelled.
  g_signal_connect(dialog, "response", G_CALLBACK(onResponse), new Done(std::move(done)));
  gtk_widget_show(dialog);
  return dialog;
}

}  // namespace vm::shell
