#pragma once
namespace vm {

// Process-wide settings the launcher needs before anything else runs, made once at its start.
void setProcessDefaults();

}  // namespace vm
