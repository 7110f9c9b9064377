#pragma once
// JSON a suite writes as text: R"({"id": "A", "qty": 2})"_json_text. The same value as a braced list
// (Json{{"id", "A"}, {"qty", 2}}) costs the compiler an overload resolution over the JSON library's constructors
// for every element, which made the braced literals about a third of a suite's compile time; text is parsed when
// the suite runs, by the terminal's own parser. Whole numbers come out signed, as a C++ literal gives them, so a
// text and a braced list of the same value are the same Json. Text that is not JSON fails the suite loudly.
#include "core/json.h"

#include <cstdint>
#include <limits>
#include <optional>
#include <stdexcept>
#include <string>

namespace json_text_detail {
inline void signWholeNumbers(Json &j) {
  if (j.is_number_unsigned()) {
    const auto u = j.get<std::uint64_t>();
    if (u <= std::uint64_t(std::numeric_limits<std::int64_t>::max())) j = std::int64_t(u);
  } else if (j.is_structured()) {
    for (Json &e : j) signWholeNumbers(e);
  }
}
} // namespace json_text_detail

inline Json operator""_json_text(const char *text, std::size_t size) {
  std::optional<Json> j = json::parseText(text, text + size);
  if (!j) throw std::invalid_argument("not JSON: " + std::string(text, size));
  json_text_detail::signWholeNumbers(*j);
  return std::move(*j);
}
