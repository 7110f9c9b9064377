#include "app/model/customer/get_store_data.h"
#include "core/json.h"
#include "app/model/cart_model/cart_fields.h"

namespace {
using cart_fields::Field;
using cart_fields::Rule;

const Field<GetStoreData> kStoreFields[] = {
    {"id", Rule::TextOrNumber, &GetStoreData::id},
    {"name", Rule::TextOrNumber, &GetStoreData::name},
};
} // namespace

GetStoreData GetStoreData::fromJson(const Json &json) {
  GetStoreData d;
  cart_fields::readFields(d, kStoreFields, json);
  return d;
}

Json GetStoreData::toJson() const {
  Json j = Json::object();
  cart_fields::writeFields(*this, kStoreFields, j, [](const char *) { return Json(); });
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
