#include "app/model/items_model/item_group_data.h"
#include "app/model/items_model/record_fields.h"
#include "core/json.h"

#include <algorithm>

const record::FieldTable<ItemGroupData> &ItemGroupData::table() {
  static const record::FieldTable<ItemGroupData> t({
      {"id", record::Kind::Text, &ItemGroupData::id},
      {"name", record::Kind::Text, &ItemGroupData::name},
  });
  return t;
}

Json ItemGroupData::toJson() const { return table().write(*this); }

std::optional<ItemGroupData> ItemGroupData::tryFromJson(const Json &obj, QString *error) {
  ItemGroupData g;
  std::string why;
  if (!table().read(obj, g, &why)) {
    if (error) *error = QString::fromStdString("item group: " + why);
    return std::nullopt;
  }
  return g;
}

ItemGroupData ItemGroupData::fromJson(const Json &obj) {
  QString error;
  auto g = tryFromJson(obj, &error);
  if (!g) throw record::ReadError(error.toStdString());
  return *g;
}

std::optional<GetAllItemsGroupModel> GetAllItemsGroupModel::tryFromJson(const Json &obj, QString *error) {
  GetAllItemsGroupModel m;
  const Json &list = json::at(obj, "result");
  if (list.is_null()) return m;
  if (!list.is_array()) {
    if (error) *error = QStringLiteral("item groups: \"result\" is not a list");
    return std::nullopt;
  }
  m.result.reserve(qsizetype(list.size()));
  for (const Json &e : list) {
    if (!e.is_object()) {
      if (error) *error = QStringLiteral("item groups: an element is not a map");
      return std::nullopt;
    }
    auto g = ItemGroupData::tryFromJson(e, error);
    if (!g) return std::nullopt;
    m.result.append(std::move(*g));
  }
  return m;
}

GetAllItemsGroupModel GetAllItemsGroupModel::fromJson(const Json &obj) {
  QString error;
  auto m = tryFromJson(obj, &error);
  if (!m) throw record::ReadError(error.toStdString());
  return *m;
}

Json GetAllItemsGroupModel::toJson() const {
  Json list = Json::array();
  for (const ItemGroupData &g : result) list.push_back(g.toJson());
  return Json{{"result", std::move(list)}};
}

std::optional<GetAllItemsGroupModel> GetAllItemsGroupModel::fromReply(const Json &resultMap) {
  const Json &status = json::at(resultMap, "statusCode");
  if (!status.is_number_integer() && !status.is_number_unsigned()) return std::nullopt;
  if (status.get<qint64>() != 200) return std::nullopt;
  const Json &body = json::at(resultMap, "body");
  if (!body.is_object()) return std::nullopt;
  return tryFromJson(body);
}

GetAllItemsGroupModel GetAllItemsGroupModel::forTabs() const {
  GetAllItemsGroupModel out;
  out.result = result;
  std::stable_sort(out.result.begin(), out.result.end(), [](const ItemGroupData &a, const ItemGroupData &b) {
    // Plain code-unit order: capitals sort before lower-case letters.
    return a.name.value_or(QString()) < b.name.value_or(QString());
  });
  out.result.removeIf([](const ItemGroupData &g) {
    return g.name && g.name->toLower().contains(QLatin1String("all item groups"));
  });
  ItemGroupData all;
  all.name = QStringLiteral("All Items");
  out.result.prepend(all);
  return out;
}
