/*
 * Splits the contents of /proc/self/cmdline at each NUL byte into the arguments, and copies `argv`
 * instead when that file gives no argument at all.
 */
#include "platform/command_line.h"
#include <fstream>
#include <iterator>

std::vector<std::string> ReadRawCommandLine(int argc, char **argv) {
  std::vector<std::string> args;
  std::ifstream in("/proc/self/cmdline", std::ios::binary);
  if (in) {
    const std::string all((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    std::string current;
    for (char c : all) {
      if (c == '\0') {
        args.push_back(current);
        current.clear();
      } else {
        current.push_back(c);
      }
    }
    // A last argument with no closing NUL is still kept; e.g. "a\0b\0" and "a\0b" both give ["a",
    // "b"].
    if (!current.empty()) args.push_back(current);
  }
  if (args.empty() && argv) {
    // A null entry in `argv` becomes an empty string.
    for (int i = 0; i < argc; ++i) args.emplace_back(argv[i] ? argv[i] : "");
  }
  return args;
}
