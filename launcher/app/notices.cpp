#include "launcher/app/app.h"

namespace vm {

bool App::fetchDynamicInformations() {
  return true;
}

json::List<ChangeLogDisplayInfo> App::GetChangeLogs() {
  return std::vector<ChangeLogDisplayInfo>{};
}

}  // namespace vm
