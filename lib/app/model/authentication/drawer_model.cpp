/*
 * Reads one drawer record from a JSON map into DrawerModelData, checking the type of every field
 * such a record carries, though only a few are kept. check lets an absent or null value pass and
 * throws std::invalid_argument naming the key when a value is of the wrong kind; optText runs that
 * check and returns the text for the fields that are stored. A wrong type in any checked field,
 * kept or not, rejects the whole record. toJson writes back only the name.
 */
#include "app/model/authentication/drawer_model.h"
#include "core/json.h"

namespace {

enum class Kind { Text, Number, Integer, Bool };

[[noreturn]] void reject(const char *key) {
  throw std::invalid_argument(std::string("drawer record: \"") + key + "\" has the wrong type");
}

// A present, non-null value must be of the given kind.
void check(const Json &json, const char *key, Kind kind) {
  const Json &v = json::at(json, key);
  if (v.is_null()) return;
  bool ok = false;
  switch (kind) {
  case Kind::Text: ok = v.is_string(); break;
  case Kind::Number: ok = v.is_number(); break;
  // A float with no fractional part counts as an integer: 12.0 passes like 12, while 12.5 is
  // rejected.
  case Kind::Integer: ok = v.is_number_integer() || (v.is_number_float() && v.get<double>() == double(qint64(v.get<double>()))); break;
  case Kind::Bool: ok = v.is_boolean(); break;
  }
  if (!ok) reject(key);
}

std::optional<QString> optText(const Json &json, const char *key) {
  check(json, key, Kind::Text);
  const Json &v = json::at(json, key);
  return v.is_string() ? std::optional<QString>(QString::fromStdString(v.get<std::string>())) : std::nullopt;
}

} // namespace

DrawerModelData DrawerModelData::fromJson(const Json &json) {
  // A record that is not a map fails before any field is read.
  if (!json.is_object()) throw std::invalid_argument("drawer record is not a map");
  DrawerModelData d;
  d.name = optText(json, "name");
  d.posProfileName = optText(json, "pos_profile_name");
  check(json, "creation", Kind::Text);
  d.buttonName = optText(json, "button_name");
  // These keys are only checked, never stored, yet a wrong type in one of them still throws.
  for (const char *k : {"modified", "modified_by", "owner"}) check(json, k, Kind::Text);
  check(json, "docstatus", Kind::Number);
  for (const char *k : {"parent", "parentfield", "parenttype"}) check(json, k, Kind::Text);
  check(json, "idx", Kind::Number);
  for (const char *k : {"period_start_date", "period_end_date", "status", "posting_date"}) check(json, k, Kind::Text);
  check(json, "set_posting_date", Kind::Number);
  for (const char *k : {"company", "pos_profile", "pos_closing_entry", "user", "amended_from", "_user_tags", "_comments",
                        "_assign", "_liked_by"})
    check(json, k, Kind::Text);
  // An absent or null device id is stored as "", not as an empty optional.
  d.openedByDeviceId = optText(json, "openedByDeviceId").value_or(QString());
  check(json, "openedByDeviceName", Kind::Text);
  d.openedByUserId = optText(json, "openedByUserId").value_or(QString());
  check(json, "openedByUserName", Kind::Text);
  d.id = optText(json, "id");
  check(json, "warehouseId", Kind::Text);
  check(json, "cashManagementEnabled", Kind::Bool);
  d.description = optText(json, "description");
  check(json, "totalSales", Kind::Integer);
  check(json, "totalTransactions", Kind::Integer);
  check(json, "isOpen", Kind::Bool);
  const Json &open = json::at(json, "isOpen");
  // isOpen stays unset when the key is absent or null; check has already thrown for any other
  // non-boolean value.
  if (open.is_boolean()) d.isOpen = open.get<bool>();
  for (const char *k : {"totalAmount", "totalCashAmount", "totalNonCashAmount"}) check(json, k, Kind::Number);
  for (const char *k : {"lastClosedAt", "lastOpenedAt", "createdAt", "updatedAt"}) check(json, k, Kind::Text);
  return d;
}

Json DrawerModelData::toJson() const {
  // Only the name is written, as null when it is unset.
  return Json{{"name", name ? Json(name->toStdString()) : Json()}};
}
