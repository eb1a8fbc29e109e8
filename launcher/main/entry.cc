#include <cstdlib>

#include "launcher/main/process.h"

int main(int argc, char** argv) {
  const int code = vm::runLauncher(argc, argv);
  // Every owned thread has been joined by now, except one that outlived the shutdown's deadline
  // (a call stuck in the network, say): the process ends without tearing down what it uses.
  std::_Exit(code);
}
