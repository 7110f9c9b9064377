#pragma once
// JSON for the wire, the stores and the records: keeps key order and integer vs real. For .cpp files; headers
// include core/json_fwd.h.
#include "core/json_fwd.h"

#include <nlohmann/json.hpp>
#include <QByteArray>
#include <QString>
#include <algorithm>
#include <optional>

namespace json {


// Parses the JSON text [first, last); std::nullopt (never an exception) when it is not JSON. The result is what
// nlohmann's own parser gives (a repeated key keeps its first place and its last value), built without the
// ordered map's growth: each object's members are gathered first and the map is filled once at its final size.
std::optional<Json> parseText(const char *first, const char *last);

inline std::optional<Json> parse(const QByteArray &bytes) {
  return parseText(bytes.constData(), bytes.constData() + bytes.size());
}
inline std::optional<Json> parse(const std::string &text) { return parseText(text.data(), text.data() + text.size()); }

inline QByteArray dump(const Json &j) {
  const std::string s = j.dump(-1, ' ', false, Json::error_handler_t::replace);
  return QByteArray(s.data(), qsizetype(s.size()));
}

// `j` as a log line carries it: compact JSON with every character beyond ASCII written as \uXXXX (and controls
// escaped), so no text in it can break the line, turn it round or hide in it; at most `max` characters, the last
// three "..." when it is longer.
inline QString logged(const Json &j, qsizetype max = 2000) {
  const std::string s = j.dump(-1, ' ', true, Json::error_handler_t::replace);
  if (qsizetype(s.size()) <= max) return QString::fromLatin1(s.data(), qsizetype(s.size()));
  return QString::fromLatin1(s.data(), std::max<qsizetype>(0, max - 3)) + QStringLiteral("...");
}

} // namespace json
