#pragma once
// A list of catalogue items as the back office sends it (a page, or the one-item reply of a look-up).
#include "app/model/items_model/main_item_data.h"
#include "core/json_fwd.h"

struct MainItemsModel {
  QList<MainItemData> data;

  // Items from "data"; when "data" is absent or null, from "message"; both absent or null: no items.
  // A value there that is not a list, an element that is not a map, or an element the item record cannot
  // read fails the whole list (`error` names the element's index and key).
  static std::optional<MainItemsModel> tryFromJson(const Json &obj, QString *error = nullptr);
  static MainItemsModel fromJson(const Json &obj); // throws record::ReadError
  Json toJson() const;                             // {"data": [...]}; "message" is never written

  bool operator==(const MainItemsModel &) const = default;
};
