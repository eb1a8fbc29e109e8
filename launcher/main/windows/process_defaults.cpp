#include "launcher/main/process_defaults.h"

#include <windows.h>

namespace vm {

void setProcessDefaults() {
  // A data folder on a drive that went away is an error value, not a dialog asking for the
  // disk. (A closed socket needs nothing: it never stops the process here.)
  ::SetErrorMode(::GetErrorMode() | SEM_FAILCRITICALERRORS);
  // The launcher runs elevated: libraries are never looked for in the working folder.
  ::SetDllDirectoryW(L"");
}

}  // namespace vm
