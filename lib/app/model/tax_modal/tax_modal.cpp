/*
 * Reads and writes tax definitions and tax assignment rules as JSON through two field tables that
 * record::readFields and record::writeFields walk, so each key, its rule and its member are named
 * once for both directions. Only "taxIds" has its own reader and writer (kTaxIdList). Each
 * fromJson refuses a non-object before reading any field. Each listFromJson refuses a non-array
 * and lets the first unreadable element's RecordReadError escape, so one bad entry loses the whole
 * list.
 */
#include "app/model/tax_modal/tax_modal.h"
#include "core/json.h"

#include "app/model/common/record_fields.h"

namespace {
using record::Field;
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

// "taxIds": a list of texts (absent or null: none); any other element refuses the rule.
constexpr record::Nested<TaxAssignmentModal> kTaxIdList{
    [](TaxAssignmentModal &r, const Json &v, const char *key, record::Form) {
      // Cleared first so no earlier ids survive a read; a null value stops here and leaves the
      // list empty.
      r.taxIds.clear();
      if (v.is_null()) return;
      if (!v.is_array()) throw RecordReadError(std::string(key) + ": a list is required");
      for (const Json &e : v) {
        // For ["a", 3], "a" is appended and then 3 throws, so the partly read record is never
        // returned.
        if (!e.is_string()) throw RecordReadError(std::string(key) + ": every element must be a text");
        r.taxIds.append(json::toQ(e.get_ref<const std::string &>()));
      }
    },
    [](const TaxAssignmentModal &r, record::Form) {
      // Always written as an array, so an empty list goes out as [] rather than null.
      Json list = Json::array();
      for (const QString &id : r.taxIds) list.push_back(json::toStd(id));
      return list;
    }};

const Field<TaxAssignmentModal> kAssignmentFields[] = {
    {"id", Rule::RequiredText, &TaxAssignmentModal::id},
    {"name", Rule::RequiredText, &TaxAssignmentModal::name},
    {"taxIds", Rule::TextList, kTaxIdList},
    {"itemGroupIds", Rule::List, &TaxAssignmentModal::itemGroupIds},
    {"provinceIds", Rule::List, &TaxAssignmentModal::provinceIds},
    {"cities", Rule::List, &TaxAssignmentModal::cities},
    {"createdAt", Rule::RequiredDateTime, &TaxAssignmentModal::createdAt},
    {"updatedAt", Rule::RequiredDateTime, &TaxAssignmentModal::updatedAt},
};

// Passed to writeFields as the custom value for the tables; it returns null JSON whatever key it
// is given.
Json noCustomValue(const char *) { return Json(); }
} // namespace

TaxModal TaxModal::fromJson(const Json &j) {
  if (!j.is_object()) throw RecordReadError("tax: an object is required");
  TaxModal t;
  record::readFields(t, kTaxFields, j);
  return t;
}

Json TaxModal::toJson() const {
  Json out = Json::object();
  record::writeFields(*this, kTaxFields, out, noCustomValue);
  return out;
}

// For [{...valid...}, 5], the second element throws "tax: an object is required" from fromJson,
// and nothing is returned.
QList<TaxModal> TaxModal::listFromJson(const Json &list) {
  if (!list.is_array()) throw RecordReadError("taxes: a list is required");
  QList<TaxModal> out;
  for (const auto &e : list) out.append(fromJson(e));
  return out;
}

TaxAssignmentModal TaxAssignmentModal::fromJson(const Json &j) {
  if (!j.is_object()) throw RecordReadError("tax assignment: an object is required");
  TaxAssignmentModal a;
  record::readFields(a, kAssignmentFields, j);
  return a;
}

Json TaxAssignmentModal::toJson() const {
  Json out = Json::object();
  record::writeFields(*this, kAssignmentFields, out, noCustomValue);
  return out;
}

QList<TaxAssignmentModal> TaxAssignmentModal::listFromJson(const Json &list) {
  if (!list.is_array()) throw RecordReadError("tax assignments: a list is required");
  QList<TaxAssignmentModal> out;
  for (const auto &e : list) out.append(fromJson(e));
  return out;
}
