#pragma once
// One cash drawer of the store, read from one element of the drawer list reply ("childDrawers").
#include "core/json_fwd.h"
#include <QString>
#include <optional>
#include <stdexcept>

struct DrawerModelData {
  std::optional<QString> name;
  std::optional<QString> posProfileName; // "pos_profile_name": a copy of "name"
  std::optional<QString> buttonName;     // "button_name": "Close" when open, else "Open"
  QString openedByDeviceId;              // absent or null: ""
  QString openedByUserId;                // absent or null: ""
  std::optional<QString> id;
  std::optional<QString> description;
  std::optional<bool> isOpen;

  // Type-tests every known key of the element; a present key with a value of another type throws
  // std::invalid_argument naming the key. "totalAmount", "totalCashAmount", "totalNonCashAmount" must be
  // numbers when present and not null.
  static DrawerModelData fromJson(const Json &json);
  // {"name"}
  Json toJson() const;
  bool operator==(const DrawerModelData &) const = default;
};
