#include "app/model/tax_modal/tax_modal.h"
#include "core/json.h"

#include "app/model/cart_model/cart_fields.h"

namespace {
[[noreturn]] void taxReject(const char *key, const char *what) {
  throw RecordReadError(std::string(key) + ": " + what);
}

QString taxRequiredText(const Json &j, const char *key) {
  const Json &v = json::at(j, key);
  if (!v.is_string()) taxReject(key, "a text is required");
  return json::toQ(v.get_ref<const std::string &>());
}

bool requiredBool(const Json &j, const char *key) {
  const Json &v = json::at(j, key);
  if (!v.is_boolean()) taxReject(key, "true or false is required");
  return v.get<bool>();
}

qint64 requiredInt(const Json &j, const char *key) {
  const Json &v = json::at(j, key);
  if (!v.is_number_integer()) taxReject(key, "an integer is required");
  return v.get<qint64>();
}

QDateTime requiredDate(const Json &j, const char *key) {
  const Json &v = json::at(j, key);
  if (v.is_null()) taxReject(key, "a date text is required");
  return *cart_fields::readDateTime(v, key);
}

Json optionalList(const Json &j, const char *key, bool textsOnly) {
  const Json &v = json::at(j, key);
  if (v.is_null()) return Json::array();
  if (!v.is_array()) taxReject(key, "a list is required");
  if (textsOnly)
    for (const auto &e : v)
      if (!e.is_string()) taxReject(key, "every element must be a text");
  return v;
}

Json text(const QString &s) { return Json(json::toStd(s)); }
} // namespace

TaxModal TaxModal::fromJson(const Json &j) {
  if (!j.is_object()) throw RecordReadError("tax: an object is required");
  TaxModal t;
  t.id = taxRequiredText(j, "id");
  t.name = taxRequiredText(j, "name");
  t.display_name = taxRequiredText(j, "display_name");
  t.isPercentType = requiredBool(j, "isPercentType");
  t.value = requiredInt(j, "value");
  t.taxLevel = requiredInt(j, "taxLevel");
  const Json &amount = json::at(j, "taxAmount");
  if (!amount.is_null()) {
    if (!amount.is_number_float()) taxReject("taxAmount", "a real number is required");
    t.taxAmount = amount.get<double>();
  }
  t.status = requiredBool(j, "status");
  t.createdAt = requiredDate(j, "createdAt");
  t.updatedAt = requiredDate(j, "updatedAt");
  t.valueDisplay = taxRequiredText(j, "valueDisplay");
  t.statusDisplay = taxRequiredText(j, "statusDisplay");
  return t;
}

Json TaxModal::toJson() const {
  Json out = Json::object();
  out["id"] = text(id);
  out["name"] = text(name);
  out["display_name"] = text(display_name);
  out["isPercentType"] = isPercentType;
  out["value"] = value;
  out["taxLevel"] = taxLevel;
  out["taxAmount"] = taxAmount ? Json(*taxAmount) : Json();
  out["status"] = status;
  out["createdAt"] = text(cart_fields::isoText(createdAt));
  out["updatedAt"] = text(cart_fields::isoText(updatedAt));
  out["valueDisplay"] = text(valueDisplay);
  out["statusDisplay"] = text(statusDisplay);
  return out;
}

QList<TaxModal> TaxModal::listFromJson(const Json &list) {
  if (!list.is_array()) throw RecordReadError("taxes: a list is required");
  QList<TaxModal> out;
  for (const auto &e : list) out.append(fromJson(e));
  return out;
}

TaxAssignmentModal TaxAssignmentModal::fromJson(const Json &j) {
  if (!j.is_object()) throw RecordReadError("tax assignment: an object is required");
  TaxAssignmentModal a;
  a.id = taxRequiredText(j, "id");
  a.name = taxRequiredText(j, "name");
  a.taxIds = optionalList(j, "taxIds", true);
  a.itemGroupIds = optionalList(j, "itemGroupIds", false);
  a.provinceIds = optionalList(j, "provinceIds", false);
  a.cities = optionalList(j, "cities", false);
  a.createdAt = requiredDate(j, "createdAt");
  a.updatedAt = requiredDate(j, "updatedAt");
  return a;
}

Json TaxAssignmentModal::toJson() const {
  Json out = Json::object();
  out["id"] = text(id);
  out["name"] = text(name);
  out["taxIds"] = taxIds;
  out["itemGroupIds"] = itemGroupIds;
  out["provinceIds"] = provinceIds;
  out["cities"] = cities;
  out["createdAt"] = text(cart_fields::isoText(createdAt));
  out["updatedAt"] = text(cart_fields::isoText(updatedAt));
  return out;
}

QList<TaxAssignmentModal> TaxAssignmentModal::listFromJson(const Json &list) {
  if (!list.is_array()) throw RecordReadError("tax assignments: a list is required");
  QList<TaxAssignmentModal> out;
  for (const auto &e : list) out.append(fromJson(e));
  return out;
}
