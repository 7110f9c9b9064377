#include "core/real_text.h"

// The JSON writer's own digit generation (Grisu2, which gives the shortest digits in all but rare cases and
// then digits that still read back exactly), without the JSON value type: the text is the one a document
// written by this terminal holds.
#include <nlohmann/detail/conversions/to_chars.hpp>

#include <array>
#include <cmath>

QString realText(double value) {
  if (!std::isfinite(value)) return QStringLiteral("null");
  std::array<char, 64> buf{};
  const char *end = nlohmann::detail::to_chars(buf.data(), buf.data() + buf.size(), value);
  return QString::fromLatin1(buf.data(), qsizetype(end - buf.data()));
}
