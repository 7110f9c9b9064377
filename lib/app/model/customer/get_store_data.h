#pragma once
// One warehouse (store) and the list of them the back office sends.
#include "core/json_fwd.h"
#include <QList>
#include <QString>
#include <optional>

struct GetStoreData {
  std::optional<QString> id;
  std::optional<QString> name;

  // Reads "id" and "name" (texts; a number is taken as its text; anything else counts as absent).
  static GetStoreData fromJson(const Json &json);
  // {"id", "name"}, absent ones as null.
  Json toJson() const;
  bool operator==(const GetStoreData &) const = default;
};

struct GetAllStoreDataModel {
  QList<GetStoreData> data;

  // Reads the list under "result" (absent or null: empty; another kind than a list is refused with
  // RecordReadError); an element that is not a map is left out.
  static GetAllStoreDataModel fromJson(const Json &json);
  // Writes the list under "data".
  Json toJson() const;
};
