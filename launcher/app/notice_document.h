#pragma once
// Decoding of the online information document, apart from its fetching.
#include <string_view>

#include "launcher/app/records.h"
#include "launcher/base/result.h"

namespace vm {

// Only the first JSON value of the body counts, what follows it is not examined; a wrongly typed
// member anywhere spoils the whole document.
Result<DynamicInformationMap> decodeNoticeDocument(std::string_view body);

}  // namespace vm
