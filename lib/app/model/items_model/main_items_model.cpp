/*
 * Reads the back office's item list into MainItemsModel, each element going through
 * main_item_records so a listed item is checked by the same table as a stored row. The list is
 * read from "data", or from "message" when "data" is null, and is always written back under
 * "data".
 */
#include "app/model/items_model/main_items_model.h"
#include "core/json.h"

#include "app/model/common/record_fields.h"
#include "app/model/items_model/main_item_records.h"

namespace {

using record::Field;
using record::Rule;

MainItemData catalogueItem(const Json &e) {
  // A non-map fails with its own message before the table read; any other read failure carries
  // main_item_records' reason.
  if (!e.is_object()) throw RecordReadError("not a map");
  QString why;
  auto item = main_item_records::tryFromJson(e, &why);
  if (!item) throw RecordReadError(why.toStdString());
  return std::move(*item);
}
Json catalogueItemDocument(const MainItemData &item) { return main_item_records::toJson(item); }

constexpr auto kCatalogueItems =
    record::records<MainItemsModel, MainItemData, &MainItemsModel::data, catalogueItem, catalogueItemDocument>();
// The back office sends the items under "data", or where "data" is absent or null under "message"; they are
// written under "data".
const Field<MainItemsModel> kItemsUnderData[] = {{"data", Rule::Records, kCatalogueItems}};
const Field<MainItemsModel> kItemsUnderMessage[] = {{"message", Rule::Records, kCatalogueItems, true, "data"}};

} // namespace

std::optional<MainItemsModel> MainItemsModel::tryFromJson(const Json &obj, QString *error) {
  MainItemsModel m;
  try {
    // The choice rests on "data" alone: when json::at gives null for it, the items are read from
    // "message".
    record::readFields(m, json::at(obj, "data").is_null() ? kItemsUnderMessage : kItemsUnderData, obj);
  } catch (const RecordListError &e) {
    if (error)
      *error = e.position() < 0 ? QStringLiteral("item list: \"%1\" is not a list").arg(QString::fromStdString(e.key()))
                                : QStringLiteral("item list: element %1: %2").arg(e.position()).arg(QString::fromStdString(e.why()));
    return std::nullopt;
  }
  return m;
}

MainItemsModel MainItemsModel::fromJson(const Json &obj) {
  QString error;
  auto m = tryFromJson(obj, &error);
  if (!m) throw RecordReadError(error.toStdString());
  return std::move(*m);
}

Json MainItemsModel::toJson() const { return record::writeTable(*this, kItemsUnderData); }
