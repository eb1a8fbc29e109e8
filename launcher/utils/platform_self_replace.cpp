/*
 * Looks up the running executable's path and has selfreplace::apply put the content there.
 */
#include "launcher/utils/platform.h"
#include "launcher/utils/self_replace.h"

namespace vm {

Result<void> Platform::replaceExecutable(const file::File& content) {
  auto exe = executablePath();
  if (!exe) return exe.error();
  return selfreplace::apply(content, *exe);
}

}  // namespace vm
