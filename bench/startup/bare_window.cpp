// bare_window PAGE_DIR: the least this stack can do: a frameless GTK window with a WebKitGTK
// view showing PAGE_DIR/index.html from memory, mapped when the page posts "Shell.Show".
#include <gtk/gtk.h>
#include <webkit2/webkit2.h>

#include <cstring>
#include <string>

namespace {

// Kept at file scope so that onMessage can reach it. It is set before the page is loaded, so it is
// not null when a message arrives.
GtkWidget* window = nullptr;

void onMessage(WebKitUserContentManager*, WebKitJavascriptResult* result, gpointer) {
  gchar* text = jsc_value_to_string(webkit_javascript_result_get_js_value(result));
  // Looks for the quoted name anywhere in the message text, without parsing it; other messages are
  // ignored.
  if (text && std::strstr(text, "\"Shell.Show\"")) gtk_widget_show(window);
  g_free(text);
}

}  // namespace

int main(int argc, char** argv) {
  if (argc != 2) return 2;
  gtk_init(nullptr, nullptr);
  gchar* html = nullptr;
  if (!g_file_get_contents((std::string(argv[1]) + "/index.html").c_str(), &html, nullptr, nullptr))
    return 1;

  window = gtk_window_new(GTK_WINDOW_TOPLEVEL);
  gtk_window_set_default_size(GTK_WINDOW(window), 1300, 778);
  gtk_window_set_resizable(GTK_WINDOW(window), FALSE);
  gtk_window_set_decorated(GTK_WINDOW(window), FALSE);
  g_signal_connect(window, "delete-event", G_CALLBACK(gtk_main_quit), nullptr);

  WebKitUserContentManager* content = webkit_user_content_manager_new();
  // The part after the double colon must equal the handler name registered below, or the page's
  // messages never reach onMessage. Connecting first leaves no gap in which one could be missed.
  g_signal_connect(content, "script-message-received::vellmarch", G_CALLBACK(onMessage), nullptr);
  webkit_user_content_manager_register_script_message_handler(content, "vellmarch");
  GtkWidget* view = webkit_web_view_new_with_user_content_manager(content);
  gtk_container_add(GTK_CONTAINER(window), view);
  // Only the view is shown here; the window itself stays unmapped until the page asks for it.
  gtk_widget_show(view);
  webkit_web_view_load_html(WEBKIT_WEB_VIEW(view), html, "http://127.0.0.1/");
  g_free(html);
  gtk_main();
  return 0;
}
