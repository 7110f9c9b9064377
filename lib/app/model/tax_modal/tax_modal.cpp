#include "app/model/tax_modal/tax_modal.h"
#include "core/json.h"

#include "app/model/cart_model/cart_fields.h"

namespace {
using cart_fields::Field;
using Rule = record::Rule;

const Field<TaxModal> kTaxFields[] = {
    {"id", Rule::RequiredText, &TaxModal::id},
    {"name", Rule::RequiredText, &TaxModal::name},
    {"display_name", Rule::RequiredText, &TaxModal::display_name},
    {"isPercentType", Rule::RequiredBoolean, &TaxModal::isPercentType},
    {"value", Rule::RequiredInteger, &TaxModal::value},
    {"taxLevel", Rule::RequiredInteger, &TaxModal::taxLevel},
    {"taxAmount", Rule::StrictReal, &TaxModal::taxAmount},
    {"status", Rule::RequiredBoolean, &TaxModal::status},
    {"createdAt", Rule::RequiredDateTime, &TaxModal::createdAt},
    {"updatedAt", Rule::RequiredDateTime, &TaxModal::updatedAt},
    {"valueDisplay", Rule::RequiredText, &TaxModal::valueDisplay},
    {"statusDisplay", Rule::RequiredText, &TaxModal::statusDisplay},
};

const Field<TaxAssignmentModal> kAssignmentFields[] = {
    {"id", Rule::RequiredText, &TaxAssignmentModal::id},
    {"name", Rule::RequiredText, &TaxAssignmentModal::name},
    {"taxIds", Rule::TextList, &TaxAssignmentModal::taxIds},
    {"itemGroupIds", Rule::List, &TaxAssignmentModal::itemGroupIds},
    {"provinceIds", Rule::List, &TaxAssignmentModal::provinceIds},
    {"cities", Rule::List, &TaxAssignmentModal::cities},
    {"createdAt", Rule::RequiredDateTime, &TaxAssignmentModal::createdAt},
    {"updatedAt", Rule::RequiredDateTime, &TaxAssignmentModal::updatedAt},
};

Json noCustomValue(const char *) { return Json(); }
} // namespace

TaxModal TaxModal::fromJson(const Json &j) {
  if (!j.is_object()) throw RecordReadError("tax: an object is required");
  TaxModal t;
  cart_fields::readFields(t, kTaxFields, j);
  return t;
}

Json TaxModal::toJson() const {
  Json out = Json::object();
  cart_fields::writeFields(*this, kTaxFields, out, noCustomValue);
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
  cart_fields::readFields(a, kAssignmentFields, j);
  return a;
}

Json TaxAssignmentModal::toJson() const {
  Json out = Json::object();
  cart_fields::writeFields(*this, kAssignmentFields, out, noCustomValue);
  return out;
}

QList<TaxAssignmentModal> TaxAssignmentModal::listFromJson(const Json &list) {
  if (!list.is_array()) throw RecordReadError("tax assignments: a list is required");
  QList<TaxAssignmentModal> out;
  for (const auto &e : list) out.append(fromJson(e));
  return out;
}
