#pragma once
// Holders the sale controller keeps for filters that nothing fills.
#include "core/json.h"

// The one shape of the three filter holders.
struct FilterHolderModel {
  Json message;
  Json data = Json::array();
  Json success;
  // {"message", "data": a new empty list, "success"} whatever `data` holds.
  Json toJson() const { return Json{{"message", message}, {"data", Json::array()}, {"success", success}}; }
};

struct GetFilterTypeModel : FilterHolderModel {};
struct GetFilterWeightModel : FilterHolderModel {};
struct GetFilterTapereneModel : FilterHolderModel {};

struct GetItemsGramsModel {
  Json toJson() const { return Json{{"data", nullptr}}; }
};

// Kept as an observable list by the sale controller; has no fields the system reads or writes.
struct ItemSiblingsData {
  bool operator==(const ItemSiblingsData &) const = default;
};
