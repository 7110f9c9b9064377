#include "app/model/customer/get_customer_data.h"
#include "core/json.h"

#include "app/model/cart_model/cart_fields.h"
#include "app/model/customer/customer_fields.h"

using cart_fields::Field;
using cart_fields::Rule;
using C = GetCustomerData;

namespace {

// A value-set key: its text when it is a text, none for any other kind.
std::optional<QString> valueSetText(const Json &v) {
  return v.is_string() ? std::optional<QString>(json::toQ(v.get_ref<const std::string &>())) : std::nullopt;
}
Json valueSetJson(const std::optional<QString> &t) { return t ? Json(json::toStd(*t)) : Json(); }

// Writer order (81 keys). Value-set keys, id, name and idx are Skip: handled by valueOf / the reader below.
const Field<C> k_customer_fields[] = {
    {"id", Rule::Skip, {}},
    {"name", Rule::Skip, {}},
    {"creation", Rule::DateTime, &C::creation},
    {"modified", Rule::DateTime, &C::modified},
    {"modified_by", Rule::Skip, {}},
    {"owner", Rule::Skip, {}},
    {"docstatus", Rule::Integer, &C::docstatus},
    {"parent", Rule::Any, &C::parent},
    {"parentfield", Rule::Any, &C::parentfield},
    {"parenttype", Rule::Any, &C::parenttype},
    {"idx", Rule::Skip, {}},
    {"naming_series", Rule::Skip, {}},
    {"salutation", Rule::Any, &C::salutation},
    {"customer_name", Rule::Text, &C::customer_name},
    {"gender", Rule::Any, &C::gender},
    {"customer_type", Rule::Skip, {}},
    {"pan", Rule::Any, &C::pan},
    {"tax_withholding_category", Rule::Any, &C::tax_withholding_category},
    {"default_bank_account", Rule::Any, &C::default_bank_account},
    {"lead_name", Rule::Any, &C::lead_name},
    {"opportunity_name", Rule::Any, &C::opportunity_name},
    {"image", Rule::Any, &C::image},
    {"account_manager", Rule::Any, &C::account_manager},
    {"customer_group", Rule::Skip, {}},
    {"territory", Rule::Skip, {}},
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
    {"language", Rule::Skip, {}},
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
    {"allow_marketing", Rule::Skip, {}},
    {"medical_patient", Rule::Skip, {}},
    {"drivers_license_number", Rule::Text, &C::drivers_license_number},
    {"drivers_license_expiry_date", Rule::DateOnly, &C::drivers_license_expiry_date},
    {"caregiver", Rule::Text, &C::caregiver},
    {"gram_limit", Rule::Skip, {}},
    {"plant_count", Rule::Text, &C::plant_count},
    {"temporary_medical_license", Rule::Skip, {}},
    {"disable", Rule::Text, &C::disable},
    {"first_name", Rule::Text, &C::first_name},
    {"last_name", Rule::Text, &C::last_name},
    {"api_data", Rule::Any, &C::api_data},
    {"notes", Rule::Any, &C::notes},
    {"gst_category", Rule::Skip, {}},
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

Json customerPageRow(const GetCustomerData &c) { return c.toJson(); }
// A customer row that cannot be read is left out of the page (and logged); the rest of the page stands.
void skipCustomerPageRow(const Json &row, qsizetype position, const char *why) {
  customer_fields::logSkippedRow("customer page", row, position, why);
}

const Field<Message> kCustomerPageFields[] = {
    {"total_records", Rule::Integer, &Message::total_records},
    {"customers", Rule::Records,
     cart_fields::records<Message, GetCustomerData, &Message::customers, GetCustomerData::fromJson, customerPageRow,
                          skipCustomerPageRow>()},
};

const Field<GetAllCustomerModel> kCustomerPageReplyFields[] = {
    {"message", Rule::Record, cart_fields::nested<GetAllCustomerModel, Message, &GetAllCustomerModel::message, kCustomerPageFields>()},
};
} // namespace

const EnumValues<GstCategory> &C::gstCategoryValues() {
  static const EnumValues<GstCategory> v({{QStringLiteral("Unregistered"), GstCategory::UNREGISTERED}});
  return v;
}
const EnumValues<FirstName> &C::firstNameValues() {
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
  if (!j.is_object()) throw RecordReadError("customer: an object is required");
  C c;
  cart_fields::readFields(c, k_customer_fields, j);
  c.id = json::text(json::at(j, "id"));
  c.gram_limit = customer_fields::readGramLimit(json::at(j, "gram_limit"));
  c.name = c.first_name.value_or(QString()) + QLatin1Char(' ') + c.last_name.value_or(QString());
  c.modified_by = modifiedByValues().read(valueSetText(json::at(j, "modified_by")));
  c.owner = modifiedByValues().read(valueSetText(json::at(j, "owner")));
  c.naming_series = namingSeriesValues().read(valueSetText(json::at(j, "naming_series")));
  c.customer_type = customerTypeValues().read(valueSetText(json::at(j, "customer_type")));
  c.customer_group = customerGroupValues().read(valueSetText(json::at(j, "customer_group")));
  c.territory = territoryValues().read(valueSetText(json::at(j, "territory")));
  c.language = languageValues().read(valueSetText(json::at(j, "language")));
  c.allow_marketing = allowMarketingValues().read(valueSetText(json::at(j, "allow_marketing")));
  c.medical_patient = allowMarketingValues().read(valueSetText(json::at(j, "medical_patient")));
  c.temporary_medical_license = allowMarketingValues().read(valueSetText(json::at(j, "temporary_medical_license")));
  c.gst_category = gstCategoryValues().read(valueSetText(json::at(j, "gst_category")));
  return c;
}

Json GetCustomerData::toJson() const {
  Json out = Json::object();
  cart_fields::writeFields(*this, k_customer_fields, out, [this](const char *k) -> Json {
    const std::string_view key(k);
    if (key == "id") return Json(json::toStd(id));
    if (key == "name") return Json(json::toStd(name));
    if (key == "idx") return Json();
    if (key == "gram_limit") return gram_limit ? Json(*gram_limit) : Json();
    if (key == "modified_by") return valueSetJson(modifiedByValues().write(modified_by));
    if (key == "owner") return valueSetJson(modifiedByValues().write(owner));
    if (key == "naming_series") return valueSetJson(namingSeriesValues().write(naming_series));
    if (key == "customer_type") return valueSetJson(customerTypeValues().write(customer_type));
    if (key == "customer_group") return valueSetJson(customerGroupValues().write(customer_group));
    if (key == "territory") return valueSetJson(territoryValues().write(territory));
    if (key == "language") return valueSetJson(languageValues().write(language));
    if (key == "allow_marketing") return valueSetJson(allowMarketingValues().write(allow_marketing));
    if (key == "medical_patient") return valueSetJson(allowMarketingValues().write(medical_patient));
    if (key == "temporary_medical_license") return valueSetJson(allowMarketingValues().write(temporary_medical_license));
    if (key == "gst_category") return valueSetJson(gstCategoryValues().write(gst_category));
    return Json();
  });
  return out;
}

Message Message::fromJson(const Json &j) {
  Message m;
  cart_fields::readFields(m, kCustomerPageFields, j);
  return m;
}

Json Message::toJson() const { return cart_fields::writeTable(*this, kCustomerPageFields); }

GetAllCustomerModel GetAllCustomerModel::fromJson(const Json &j) {
  GetAllCustomerModel m;
  cart_fields::readFields(m, kCustomerPageReplyFields, j);
  return m;
}

Json GetAllCustomerModel::toJson() const { return cart_fields::writeTable(*this, kCustomerPageReplyFields); }
