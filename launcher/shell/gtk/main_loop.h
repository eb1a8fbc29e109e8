#pragma once
// Work handed to the GTK main loop from any thread: GTK and WebKit may only be touched there.
#include <functional>

namespace vm::shell {

// Queues fn for the next iteration of the default main context (the GTK main loop). Safe from
// any thread; fn never runs when the loop does not run again.
void runOnMainLoop(std::function<void()> fn);

}  // namespace vm::shell
