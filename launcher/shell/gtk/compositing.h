#pragma once

namespace vm::shell {

// Without a usable GPU, WebKit's accelerated compositing paints a blank view (Xvfb, virtual
// machines). When the user has not chosen, switch it off unless a render node can be opened.
void chooseCompositingMode();

}  // namespace vm::shell
