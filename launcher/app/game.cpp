#include "launcher/app/app.h"

namespace vm {

void App::StartGame() {}

void App::stopProtectService() {}

}  // namespace vm
