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

GetStoreData readWarehouseRow(const Json &row) {
  if (!row.is_object()) throw RecordReadError("a warehouse is a map");
  return GetStoreData::fromJson(row);
}
Json writeWarehouseRow(const GetStoreData &store) { return store.toJson(); }
void leaveOutWarehouseRow(const Json &, qsizetype, const char *) {}

// The back office sends the list under "result"; it is written under "data". A row that is not a map is
// left out.
const Field<GetAllStoreDataModel> kWarehouseListFields[] = {
    {"result", Rule::Records,
     cart_fields::records<GetAllStoreDataModel, GetStoreData, &GetAllStoreDataModel::data, readWarehouseRow, writeWarehouseRow,
                          leaveOutWarehouseRow>(),
     true, "data"},
};
} // namespace

GetStoreData GetStoreData::fromJson(const Json &json) {
  GetStoreData d;
  cart_fields::readFields(d, kStoreFields, json);
  return d;
}

Json GetStoreData::toJson() const { return cart_fields::writeTable(*this, kStoreFields); }

GetAllStoreDataModel GetAllStoreDataModel::fromJson(const Json &json) {
  GetAllStoreDataModel m;
  cart_fields::readFields(m, kWarehouseListFields, json);
  return m;
}

Json GetAllStoreDataModel::toJson() const { return cart_fields::writeTable(*this, kWarehouseListFields); }
