#pragma once
// What each platform gives the portable self-replace: how a failed file operation of FileOps
// tells its reason, and the text of that reason.
#include <string>

namespace vm::selfreplace::detail {

// The reason of a FileOps call that answered `result` (not 0): errno (POSIX) or the code
// itself (Windows). Called right after the failed call.
int failureCode(int result);
std::string failureText(int code);

}  // namespace vm::selfreplace::detail
