#include "app/model/customer/get_store_data.h"
#include "core/json.h"

namespace {
std::optional<QString> storeOptionalText(const Json &obj, const char *key) {
  const Json &v = json::at(obj, key);
  if (v.is_string()) return QString::fromStdString(v.get<std::string>());
  if (v.is_number()) return json::text(v);
  return std::nullopt;
}
Json toJsonText(const std::optional<QString> &s) { return s ? Json(s->toStdString()) : Json(); }
} // namespace

GetStoreData GetStoreData::fromJson(const Json &json) {
  GetStoreData d;
  d.id = storeOptionalText(json, "id");
  d.name = storeOptionalText(json, "name");
  return d;
}

Json GetStoreData::toJson() const {
  Json j = Json::object();
  j["id"] = toJsonText(id);
  j["name"] = toJsonText(name);
  return j;
}

GetAllStoreDataModel GetAllStoreDataModel::fromJson(const Json &json) {
  GetAllStoreDataModel m;
  const Json &list = json::at(json, "result");
  if (list.is_array())
    for (const Json &e : list)
      if (e.is_object()) m.data.append(GetStoreData::fromJson(e));
  return m;
}

Json GetAllStoreDataModel::toJson() const {
  Json list = Json::array();
  for (const auto &d : data) list.push_back(d.toJson());
  Json j = Json::object();
  j["data"] = std::move(list);
  return j;
}
