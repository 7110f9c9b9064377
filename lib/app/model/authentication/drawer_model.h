#pragma once
// One cash drawer of the store, read from one element of the drawer list reply ("childDrawers") by
// cash_records::readDrawer.
#include <QString>
#include <optional>

struct DrawerModelData {
  std::optional<QString> name;
  std::optional<QString> posProfileName; // "pos_profile_name": a copy of "name"
  std::optional<QString> buttonName;     // "button_name": "Close" when open, else "Open"
  QString openedByDeviceId;              // absent or null: ""
  QString openedByUserId;                // absent or null: ""
  std::optional<QString> id;
  std::optional<QString> description;
  std::optional<bool> isOpen;

  bool operator==(const DrawerModelData &) const = default;
};
