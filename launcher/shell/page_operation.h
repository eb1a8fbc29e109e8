#pragma once
// The window operations the page calls by reserved names ("Shell.Show", "Shell.SetSize", ...),
// decoded and checked before anything touches the window.
#include <cstdint>
#include <string>
#include <string_view>

#include "launcher/base/result.h"

namespace vm::shell {

struct PageOperation {
  enum class Kind {
    Show,
    Hide,
    Minimise,
    SetSize,
    SetPosition,
    Quit,
    OpenURL,
    StartDrag,
    DomReady
  };
  Kind kind = Kind::Show;
  int x = 0;  // width for SetSize
  int y = 0;  // height for SetSize
  std::string url;
};

// An error for an unknown name, a wrong argument count or type, a size or position the window
// system cannot take, and an address other than http or https.
Result<PageOperation> decodePageOperation(std::string_view method, std::string_view argsJson);

}  // namespace vm::shell
