#pragma once
// The system's secure random source.
#include <cstddef>

#include "launcher/base/result.h"

namespace vm {

// Fills `data` with `size` unpredictable bytes.
Result<void> randomBytes(void* data, size_t size);

}  // namespace vm
