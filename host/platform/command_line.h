#pragma once
// The process's raw arguments (bytes as the system passed them), program name first.
#include <string>
#include <vector>

// From /proc/self/cmdline; `argv` when that cannot be read.
std::vector<std::string> ReadRawCommandLine(int argc, char **argv);
