#pragma once
// Command-line arguments for the application, decoded strictly.
#include <string>
#include <string_view>
#include <vector>

// The arguments without the program name, each passed through WideToUtf8; empty when none can be read.
std::vector<std::string> ReadCommandLineArguments(int argc, char **argv);

// `text` when it is well-formed UTF-8 (no overlong form, no surrogate, nothing above U+10FFFF, nothing cut
// short); otherwise the empty text.
std::string WideToUtf8(std::string_view text);
