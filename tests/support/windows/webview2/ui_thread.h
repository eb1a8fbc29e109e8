#pragma once
// The thread that created the environment is the web view's UI thread, as with the real runtime:
// completion handlers and events reach the shell there, through the thread's message queue (a
// message-only window of the stand-in's own), so only a shell that runs its message loop gets
// them, and never inside the call that asked for them.
#include <functional>

namespace standin {

// Makes the calling thread the UI thread (once; later calls from it change nothing). False when
// another thread already is, or the window cannot be made.
bool adoptUiThread();
bool onUiThread();
// Runs `work` on the UI thread from its message loop; false when there is no UI thread.
bool postToUi(std::function<void()> work);

}  // namespace standin
