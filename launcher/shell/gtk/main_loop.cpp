#include "launcher/shell/gtk/main_loop.h"

#include <glib.h>

namespace vm::shell {

namespace {
gboolean runOnce(gpointer data) {
  (*static_cast<std::function<void()>*>(data))();
  return G_SOURCE_REMOVE;
}
void destroy(gpointer data) {
  delete static_cast<std::function<void()>*>(data);
}
}  // namespace

void runOnMainLoop(std::function<void()> fn) {
  // Always queued: g_main_context_invoke would run fn on the calling thread whenever the loop
  // is not running (before it starts, after it ends), which is exactly when GTK is unsafe.
  g_idle_add_full(G_PRIORITY_DEFAULT, &runOnce, new std::function<void()>(std::move(fn)), &destroy);
}

}  // namespace vm::shell
