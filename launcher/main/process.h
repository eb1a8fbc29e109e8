#pragma once
namespace vm {

// The launcher's process start in order: crash log, single instance, NewApp, window options,
// shell run. Answers the exit code: 0 normal, 1 start-up or shell failure, 5 another launcher.
int runLauncher(int argc, char** argv);

}  // namespace vm
