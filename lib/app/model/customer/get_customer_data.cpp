/*
 * A back-office customer record and the customers page reply are read and written through field
 * tables. Each Field pairs a key with a Rule and either a member or a custom read/write pair.
 * record::readFields walks a table to fill an object, and record::writeTable writes the keys back
 * in table order. Keys with a fixed set of texts map known texts to enum values, and "name" is
 * derived from first and last name after reading. The page reply nests the page under "message";
 * the page reads its "customers" list row by row, and any unreadable row is logged and left out
 * instead of failing the page.
 */
#include "app/model/customer/get_customer_data.h"
#include "core/json.h"

#include "app/model/common/record_fields.h"
#include "app/model/customer/customer_records.h"
#include "core/money.h"

#include <cmath>

using record::Field;
using record::Rule;
using C = GetCustomerData;

namespace {

// A value-set key: its text when it is a text, none for any other kind.
std::optional<QString> valueSetText(const Json &v) {
  // A number, boolean, list, map or null all give none; they are never turned into text.
  return v.is_string() ? std::optional<QString>(json::toQ(v.get_ref<const std::string &>())) : std::nullopt;
}
// A none value is written as null, so a key read as none is written back as null.
Json valueSetJson(const std::optional<QString> &t) { return t ? Json(json::toStd(*t)) : Json(); }

// A key read through a value set: its value when the text is one of the set's, none otherwise (never refused);
// written as the value's text, null for none.
template <class T, std::optional<T> C::*M, const EnumValues<T> &(*Values)()> constexpr record::Nested<C> valueSet() {
  return record::Nested<C>{
      [](C &c, const Json &v, const char *, record::Form) { c.*M = Values().read(valueSetText(v)); },
      [](const C &c, record::Form) -> Json { return valueSetJson(Values().write(c.*M)); }};
}

// "name" is made from the first and last name once they are read; it is only written.
constexpr record::Nested<C> writtenName() {
  // The reader ignores its input, so any "name" in the record never reaches c.name; fromJson sets
  // it afterwards.
  return record::Nested<C>{[](C &, const Json &, const char *, record::Form) {},
                           [](const C &c, record::Form) -> Json { return Json(json::toStd(c.name)); }};
}

// Writer order (81 keys); "idx" is always written as null.
const Field<C> k_customer_fields[] = {
    {"id", Rule::TextForm, &C::id},
    {"name", Rule::Custom, writtenName()},
    {"creation", Rule::DateTime, &C::creation},
    {"modified", Rule::DateTime, &C::modified},
    {"modified_by", Rule::Custom, valueSet<ModifiedBy, &C::modified_by, &C::modifiedByValues>()},
    {"owner", Rule::Custom, valueSet<ModifiedBy, &C::owner, &C::modifiedByValues>()},
    {"docstatus", Rule::Integer, &C::docstatus},
    {"parent", Rule::Any, &C::parent},
    {"parentfield", Rule::Any, &C::parentfield},
    {"parenttype", Rule::Any, &C::parenttype},
    {"idx", Rule::Any, {}},
    {"naming_series", Rule::Custom, valueSet<NamingSeries, &C::naming_series, &C::namingSeriesValues>()},
    {"salutation", Rule::Any, &C::salutation},
    {"customer_name", Rule::Text, &C::customer_name},
    {"gender", Rule::Any, &C::gender},
    {"customer_type", Rule::Custom, valueSet<CustomerType, &C::customer_type, &C::customerTypeValues>()},
    {"pan", Rule::Any, &C::pan},
    {"tax_withholding_category", Rule::Any, &C::tax_withholding_category},
    {"default_bank_account", Rule::Any, &C::default_bank_account},
    {"lead_name", Rule::Any, &C::lead_name},
    {"opportunity_name", Rule::Any, &C::opportunity_name},
    {"image", Rule::Any, &C::image},
    {"account_manager", Rule::Any, &C::account_manager},
    {"customer_group", Rule::Custom, valueSet<CustomerGroup, &C::customer_group, &C::customerGroupValues>()},
    {"territory", Rule::Custom, valueSet<Territory, &C::territory, &C::territoryValues>()},
    {"tax_id", Rule::Any, &C::tax_id},
    {"tax_category", Rule::Any, &C::tax_category},
    {"so_required", Rule::Integer, &C::so_required},
    {"dn_required", Rule::Integer, &C::dn_required},
    {"disabled", Rule::Integer, &C::disabled},
    {"is_internal_customer", Rule::Integer, &C::is_internal_customer},
    {"represents_company", Rule::Any, &C::represents_company},
    {"default_currency", Rule::Any, &C::default_currency},
    {"default_price_list", Rule::Any, &C::default_price_list},
    {"website", Rule::Any, &C::website},
    {"customer_primary_contact", Rule::Text, &C::customer_primary_contact},
    {"mobile_no", Rule::Text, &C::mobile_no},
    {"email_id", Rule::Text, &C::email_id},
    {"customer_primary_address", Rule::Any, &C::customer_primary_address},
    {"primary_address", Rule::Any, &C::primary_address},
    {"payment_terms", Rule::Any, &C::payment_terms},
    {"customer_details", Rule::Any, &C::customer_details},
    {"market_segment", Rule::Any, &C::market_segment},
    {"industry", Rule::Any, &C::industry},
    {"language", Rule::Custom, valueSet<Language, &C::language, &C::languageValues>()},
    {"is_frozen", Rule::Integer, &C::is_frozen},
    {"loyalty_program", Rule::Any, &C::loyalty_program},
    {"loyalty_program_tier", Rule::Any, &C::loyalty_program_tier},
    {"default_sales_partner", Rule::Any, &C::default_sales_partner},
    {"default_commission_rate", Rule::ConvertedReal, &C::default_commission_rate},
    {"customer_pos_id", Rule::Any, &C::customer_pos_id},
    {"_user_tags", Rule::Any, &C::_user_tags},
    {"_comments", Rule::Any, &C::_comments},
    {"_assign", Rule::Any, &C::_assign},
    {"_liked_by", Rule::Any, &C::_liked_by},
    {"date_of_birth", Rule::DateOnly, &C::date_of_birth},
    {"allow_marketing", Rule::Custom, valueSet<AllowMarketing, &C::allow_marketing, &C::allowMarketingValues>()},
    {"medical_patient", Rule::Custom, valueSet<AllowMarketing, &C::medical_patient, &C::allowMarketingValues>()},
    {"drivers_license_number", Rule::Text, &C::drivers_license_number},
    {"drivers_license_expiry_date", Rule::DateOnly, &C::drivers_license_expiry_date},
    {"caregiver", Rule::Text, &C::caregiver},
    {"gram_limit", Rule::FiniteRealOrNone, &C::gram_limit},
    {"plant_count", Rule::Text, &C::plant_count},
    {"temporary_medical_license", Rule::Custom, valueSet<AllowMarketing, &C::temporary_medical_license, &C::allowMarketingValues>()},
    {"disable", Rule::Text, &C::disable},
    {"first_name", Rule::Text, &C::first_name},
    {"last_name", Rule::Text, &C::last_name},
    {"api_data", Rule::Any, &C::api_data},
    {"notes", Rule::Any, &C::notes},
    {"gst_category", Rule::Custom, valueSet<GstCategory, &C::gst_category, &C::gstCategoryValues>()},
    {"export_type", Rule::Any, &C::export_type},
    {"email_address", Rule::Any, &C::email_address},
    {"government_id", Rule::Any, &C::government_id},
    {"government_id_number", Rule::Any, &C::government_id_number},
    {"phone_no", Rule::Any, &C::phone_no},
    {"type_of_customer", Rule::Any, &C::type_of_customer},
    {"location", Rule::Any, &C::location},
    {"favourite_store", Rule::Any, &C::favourite_store},
    {"notes_1", Rule::Any, &C::notes_1},
    {"loyaltyPoints", Rule::Any, &C::loyaltyPoints},
    {"loyaltyPointsValue", Rule::Any, &C::loyaltyPointsValue},
    {"springBigPointsBalance", Rule::Any, &C::springBigPointsBalance, false},
};

// A page row is written with the same table as a single customer.
Json customerPageRow(const GetCustomerData &c) { return c.toJson(); }
// A customer row that cannot be read is left out of the page (and logged); the rest of the page stands.
void skipCustomerPageRow(const Json &row, qsizetype position, const char *why) {
  customer_records::skippedPageRow(row, position, why);
}

// total_records must be an integer; each customers row is read by GetCustomerData::fromJson, and a
// row that fails goes to skipCustomerPageRow with its position.
const Field<Message> kCustomerPageFields[] = {
    {"total_records", Rule::Integer, &Message::total_records},
    {"customers", Rule::Records,
     record::records<Message, GetCustomerData, &Message::customers, GetCustomerData::fromJson, customerPageRow,
                     skipCustomerPageRow>()},
};

// The reply holds only "message"; no other top-level key of the reply is read.
const Field<GetAllCustomerModel> kCustomerPageReplyFields[] = {
    {"message", Rule::Record, record::nested<GetAllCustomerModel, Message, &GetAllCustomerModel::message, kCustomerPageFields>()},
};
} // namespace

// Each set of values is built on the first call as a function-local static and shared after that;
// a text outside a set reads as none through valueSet.
const EnumValues<GstCategory> &C::gstCategoryValues() {
  static const EnumValues<GstCategory> v({{QStringLiteral("Unregistered"), GstCategory::UNREGISTERED}});
  return v;
}
const EnumValues<FirstName> &C::firstNameValues() {
  // The three spellings are separate entries, each mapped to its own value.
  static const EnumValues<FirstName> v({{QStringLiteral("Sample"), FirstName::SAMPLE_CAPITALISED},
                                        {QStringLiteral("sample"), FirstName::SAMPLE_LOWER},
                                        {QStringLiteral("SAMPLE"), FirstName::SAMPLE_UPPER}});
  return v;
}
const EnumValues<AllowMarketing> &C::allowMarketingValues() {
  static const EnumValues<AllowMarketing> v(
      {{QStringLiteral("No"), AllowMarketing::NO}, {QStringLiteral("Yes"), AllowMarketing::YES}});
  return v;
}
const EnumValues<Language> &C::languageValues() {
  static const EnumValues<Language> v({{QStringLiteral("en-US"), Language::EN_US}});
  return v;
}
const EnumValues<Territory> &C::territoryValues() {
  static const EnumValues<Territory> v(
      {{QStringLiteral("All Territories"), Territory::ALL_TERRITORIES}, {QStringLiteral("Ontario"), Territory::ONTARIO}});
  return v;
}
const EnumValues<CustomerGroup> &C::customerGroupValues() {
  static const EnumValues<CustomerGroup> v({{QStringLiteral("Other (with note)"), CustomerGroup::OTHER_WITH_NOTE},
                                            {QStringLiteral("Person"), CustomerGroup::PERSON}});
  return v;
}
const EnumValues<CustomerType> &C::customerTypeValues() {
  static const EnumValues<CustomerType> v(
      {{QStringLiteral("Company"), CustomerType::COMPANY}, {QStringLiteral("Individual"), CustomerType::INDIVIDUAL}});
  return v;
}
const EnumValues<NamingSeries> &C::namingSeriesValues() {
  static const EnumValues<NamingSeries> v({{QStringLiteral("CUST-.YYYY.-"), NamingSeries::CUST_YYYY}});
  return v;
}
const EnumValues<ModifiedBy> &C::modifiedByValues() {
  static const EnumValues<ModifiedBy> v({{QStringLiteral("Administrator"), ModifiedBy::ADMINISTRATOR}});
  return v;
}

GetCustomerData GetCustomerData::fromJson(const Json &j) {
  // A non-object is refused before any key is read.
  if (!j.is_object()) throw RecordReadError("customer: an object is required");
  C c;
  record::readFields(c, k_customer_fields, j);
  // Set only after readFields, because first_name and last_name are filled there. A missing part
  // counts as empty and the blank is always kept: first "Ann" with no last name gives "Ann ", and
  // both missing gives " ".
  c.name = c.first_name.value_or(QString()) + QLatin1Char(' ') + c.last_name.value_or(QString());
  return c;
}

// Keys come out in table order; "name" is written from c.name and "idx" as null.
Json GetCustomerData::toJson() const { return record::writeTable(*this, k_customer_fields); }

double GetCustomerData::loyaltyPointsAmount() const {
  // A number is used as it is, a text goes through money::convertToDouble, and any other kind
  // leaves 0.
  double d = 0.0;
  try {
    if (const std::optional<double> n = loyaltyPointsValue.number()) d = *n;
    else if (loyaltyPointsValue.isText()) d = money::convertToDouble(loyaltyPointsValue.text());
  } catch (const money::NotANumber &) {
    // A text that is not a number gives 0 instead of an exception.
    d = 0.0;
  }
  // A non-finite result such as infinity or NaN is reported as 0.
  return std::isfinite(d) ? d : 0.0;
}

Message Message::fromJson(const Json &j) {
  Message m;
  // Reads total_records and the customers rows through the page table.
  record::readFields(m, kCustomerPageFields, j);
  return m;
}

Json Message::toJson() const { return record::writeTable(*this, kCustomerPageFields); }

GetAllCustomerModel GetAllCustomerModel::fromJson(const Json &j) {
  // Only "message" is read, through the nested page table.
  GetAllCustomerModel m;
  record::readFields(m, kCustomerPageReplyFields, j);
  return m;
}

// Writes {"message": {...}} with the page's keys in table order.
Json GetAllCustomerModel::toJson() const { return record::writeTable(*this, kCustomerPageReplyFields); }
