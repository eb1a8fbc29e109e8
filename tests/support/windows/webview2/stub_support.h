#pragma once
// What the generated stub classes (make_stubs.py) call: every method the stand-in does not carry
// out is recorded in calls.log and answered E_NOTIMPL; an event handler is accepted and dropped.
#include "launcher/shell/webview2/webview2_sdk.h"

namespace standin {

HRESULT notImplemented(const char* method);
HRESULT acceptHandler(EventRegistrationToken* token);

}  // namespace standin
