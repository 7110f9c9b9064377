/*
 * Builds the application's argument list from the raw process arguments, without the program name.
 * Each argument is checked as strict UTF-8; one that fails becomes empty text rather than being
 * dropped.
 */
#include "utils.h"
#include "platform/command_line.h"
#include <cstdint>

std::vector<std::string> ReadCommandLineArguments(int argc, char **argv) {
  const std::vector<std::string> raw = ReadRawCommandLine(argc, argv);
  std::vector<std::string> args;
  // Starting at 1 skips the program name. A failing argument stays in place as "", so the count
  // and positions match the raw list.
  for (std::size_t i = 1; i < raw.size(); ++i) args.push_back(WideToUtf8(raw[i]));
  return args;
}

std::string WideToUtf8(std::string_view text) {
  const auto *p = reinterpret_cast<const unsigned char *>(text.data());
  const std::size_t n = text.size();
  std::size_t i = 0;
  while (i < n) {
    const unsigned char c = p[i];
    if (c < 0x80) {
      // An embedded NUL byte rejects the whole text.
      if (c == 0) return {};
      ++i;
      continue;
    }
    int extra;
    std::uint32_t cp;
    std::uint32_t min;
    // The lead byte sets the sequence length. E.g. 0xC3 0xA9 gives extra 1 and cp (0x03 << 6) |
    // 0x29 = 0xE9, which is at least min 0x80, so it passes. 0xC0 0x80 decodes to 0, below 0x80,
    // and is rejected as overlong.
    if ((c & 0xE0) == 0xC0) { extra = 1; cp = c & 0x1F; min = 0x80; }
    else if ((c & 0xF0) == 0xE0) { extra = 2; cp = c & 0x0F; min = 0x800; }
    else if ((c & 0xF8) == 0xF0) { extra = 3; cp = c & 0x07; min = 0x10000; }
    else return {};
    for (int k = 1; k <= extra; ++k) {
      if (i + k >= n) return {}; // cut short
      const unsigned char cc = p[i + k];
      if ((cc & 0xC0) != 0x80) return {};
      cp = (cp << 6) | (cc & 0x3F);
    }
    if (cp < min || cp > 0x10FFFF || (cp >= 0xD800 && cp <= 0xDFFF)) return {};
    i += extra + 1;
  }
  return std::string(text);
}
