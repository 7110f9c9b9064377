#pragma once
// JSON for the wire, the stores and the records: keeps key order and integer vs real. For .cpp files; headers
// include core/json_fwd.h.
#include "core/json_fwd.h"

#include <nlohmann/json.hpp>
#include <QByteArray>
#include <optional>

namespace json {


// Parses text; std::nullopt (never an exception) when it is not JSON.
inline std::optional<Json> parse(const QByteArray &bytes) {
  Json j = Json::parse(bytes.constBegin(), bytes.constEnd(), nullptr, false);
  if (j.is_discarded()) return std::nullopt;
  return j;
}
inline std::optional<Json> parse(const std::string &text) {
  Json j = Json::parse(text, nullptr, false);
  if (j.is_discarded()) return std::nullopt;
  return j;
}

inline QByteArray dump(const Json &j) {
  const std::string s = j.dump(-1, ' ', false, Json::error_handler_t::replace);
  return QByteArray(s.data(), qsizetype(s.size()));
}

} // namespace json
