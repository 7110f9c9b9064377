#pragma once
// Rows of the store suites: an item record and the fields read back from a list of them.
#include "core/json.h"

#include <QStringList>
#include <string>

// An item with this id (none when empty) and name, plus the extra fields.
inline Json item(const std::string &id, const std::string &name, Json extra = Json::object()) {
  Json j = Json::object();
  if (!id.empty()) j["id"] = id;
  j["name"] = name;
  for (auto it = extra.begin(); it != extra.end(); ++it) j[it.key()] = it.value();
  return j;
}

inline QStringList fieldOf(const Json &items, const char *key) {
  QStringList out;
  for (const Json &i : items) out << json::str(i, key);
  return out;
}
inline QStringList namesOf(const Json &items) { return fieldOf(items, "name"); }
inline QStringList idsOf(const Json &items) { return fieldOf(items, "id"); }
