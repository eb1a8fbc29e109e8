#include <unistd.h>

#include "launcher/main/process.h"

int main(int argc, char** argv) {
  const int code = vm::runLauncher(argc, argv);
  // Tasks of the App may still run; end without tearing down what they use.
  _exit(code);
}
