#include "app/model/items_model/main_items_model.h"
#include "core/json.h"

std::optional<MainItemsModel> MainItemsModel::tryFromJson(const Json &obj, QString *error) {
  MainItemsModel m;
  const char *from = "data";
  const Json *list = &json::at(obj, "data");
  if (list->is_null()) {
    from = "message";
    list = &json::at(obj, "message");
  }
  if (list->is_null()) return m;
  if (!list->is_array()) {
    if (error) *error = QStringLiteral("item list: \"%1\" is not a list").arg(QLatin1String(from));
    return std::nullopt;
  }
  m.data.reserve(qsizetype(list->size()));
  qsizetype index = 0;
  for (const Json &e : *list) {
    QString why;
    if (!e.is_object()) why = QStringLiteral("not a map");
    auto item = why.isEmpty() ? MainItemData::tryFromJson(e, &why) : std::nullopt;
    if (!item) {
      if (error) *error = QStringLiteral("item list: element %1: %2").arg(index).arg(why);
      return std::nullopt;
    }
    m.data.append(std::move(*item));
    ++index;
  }
  return m;
}

MainItemsModel MainItemsModel::fromJson(const Json &obj) {
  QString error;
  auto m = tryFromJson(obj, &error);
  if (!m) throw record::ReadError(error.toStdString());
  return std::move(*m);
}

Json MainItemsModel::toJson() const {
  Json list = Json::array();
  for (const MainItemData &item : data) list.push_back(item.toJson());
  return Json{{"data", std::move(list)}};
}
