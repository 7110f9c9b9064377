#pragma once
// Holders the sale controller keeps for filters that nothing fills.
#include "app/model/kept_value.h"

// The one shape of the three filter holders.
struct FilterHolderModel {
  KeptValue message;
  KeptValue success;
  // {"message", "data": an empty list, "success"}.
  Json toJson() const;
};

struct GetFilterTypeModel : FilterHolderModel {};
struct GetFilterWeightModel : FilterHolderModel {};
struct GetFilterTapereneModel : FilterHolderModel {};

struct GetItemsGramsModel {
  Json toJson() const; // {"data": null}
};

// Kept as an observable list by the sale controller; has no fields the system reads or writes.
struct ItemSiblingsData {
  bool operator==(const ItemSiblingsData &) const = default;
};
