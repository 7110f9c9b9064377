#pragma once
// Item groups: the sales screen's category tabs and the stock reconciliation's group filter.
#include "app/model/record_read_error.h"
#include "core/json_fwd.h"

#include <QList>
#include <QString>
#include <optional>

struct ItemGroupData {
  std::optional<QString> id;
  std::optional<QString> name; // what an item's "item_group" carries

  // "id" and "name" must be text or null; std::nullopt (with `error`) otherwise.
  static std::optional<ItemGroupData> tryFromJson(const Json &obj, QString *error = nullptr);
  // As tryFromJson; throws RecordReadError.
  static ItemGroupData fromJson(const Json &obj);
  Json toJson() const; // {"id", "name"}
  bool operator==(const ItemGroupData &) const = default;
};

struct GetAllItemsGroupModel {
  QList<ItemGroupData> result; // never absent after reading

  // "result" absent or null: no groups. Otherwise a list whose elements are maps read as groups; any
  // other shape fails the whole list.
  static std::optional<GetAllItemsGroupModel> tryFromJson(const Json &obj, QString *error = nullptr);
  static GetAllItemsGroupModel fromJson(const Json &obj); // throws RecordReadError
  Json toJson() const; // {"result": [...]}

  // The groups of a back-office reply (a result map with "statusCode" and "body"). Only a 200 reply whose
  // body reads cleanly gives groups; anything else, a reply without a status code included, gives
  // std::nullopt so the caller keeps the groups it has.
  static std::optional<GetAllItemsGroupModel> fromReply(const Json &resultMap);

  // The list behind the category tabs: sorted by name (plain character order, a missing name as ""),
  // without groups whose name contains "all item groups" (any case), with "All Items" (no id) in front.
  GetAllItemsGroupModel forTabs() const;

  bool operator==(const GetAllItemsGroupModel &) const = default;
};
