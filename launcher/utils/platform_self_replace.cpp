#include "launcher/utils/platform.h"
#include "launcher/utils/self_replace.h"

namespace vm {

Result<void> Platform::replaceExecutable(int contentFd) {
  auto exe = executablePath();
  if (!exe) return exe.error();
  return selfreplace::apply(contentFd, *exe);
}

}  // namespace vm
