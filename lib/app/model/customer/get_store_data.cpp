/*
 * Reads and writes one warehouse and the back office's warehouse list, with each struct's fromJson
 * and toJson handing its field table to record::readFields or record::writeTable, so the tables
 * alone decide keys and rules. The list is read from "result" and written under "data", and each
 * of its rows passes through readWarehouseRow and writeWarehouseRow.
 */
#include "app/model/customer/get_store_data.h"
#include "core/json.h"
#include "app/model/common/record_fields.h"

namespace {
using record::Field;
using record::Rule;

const Field<GetStoreData> kStoreFields[] = {
    {"id", Rule::TextOrNumber, &GetStoreData::id},
    {"name", Rule::TextOrNumber, &GetStoreData::name},
};

GetStoreData readWarehouseRow(const Json &row) {
  // A row that is not a map is refused by throwing here, before GetStoreData::fromJson sees it.
  if (!row.is_object()) throw RecordReadError("a warehouse is a map");
  return GetStoreData::fromJson(row);
}
Json writeWarehouseRow(const GetStoreData &store) { return store.toJson(); }
// The body is empty, so a row that is left out leaves no log.
void leaveOutWarehouseRow(const Json &, qsizetype, const char *) {}

// The back office sends the list under "result"; it is written under "data". A row that is not a map is
// left out.
const Field<GetAllStoreDataModel> kWarehouseListFields[] = {
    {"result", Rule::Records,
     record::records<GetAllStoreDataModel, GetStoreData, &GetAllStoreDataModel::data, readWarehouseRow, writeWarehouseRow,
                     leaveOutWarehouseRow>(),
     true, "data"},
};
} // namespace

GetStoreData GetStoreData::fromJson(const Json &json) {
  GetStoreData d;
  record::readFields(d, kStoreFields, json);
  return d;
}

Json GetStoreData::toJson() const { return record::writeTable(*this, kStoreFields); }

GetAllStoreDataModel GetAllStoreDataModel::fromJson(const Json &json) {
  GetAllStoreDataModel m;
  record::readFields(m, kWarehouseListFields, json);
  return m;
}

Json GetAllStoreDataModel::toJson() const { return record::writeTable(*this, kWarehouseListFields); }
