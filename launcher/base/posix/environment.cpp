/*
 * Looks up one variable and keeps unset (nullopt) apart from set but empty.
 */
#include "launcher/base/environment.h"

#include <cstdlib>

namespace vm {

std::optional<std::string> environmentVariable(const std::string& name) {
  const char* value = std::getenv(name.c_str());
  if (!value) return std::nullopt;
  return std::string(value);
}

}  // namespace vm
