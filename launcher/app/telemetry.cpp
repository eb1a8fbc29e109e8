#include "launcher/app/app.h"

namespace vm {

int64_t App::PostHeronEvent(std::string, std::string, std::string, std::vector<std::string>) {
  return 500;
}

}  // namespace vm
