#include "app/model/customer/filter_customer_model.h"

#include "app/model/cart_model/cart_fields.h"
#include "app/model/cart_model/record_read_error.h"
#include "app/model/customer/customer_fields.h"
#include "core/json.h"

#include <cmath>

namespace {

enum class Kind {
  Text,        // text, strict
  Int,         // integer, strict
  Num,         // integer or real, strict
  Bool,        // true or false, strict
  Date,        // ISO-8601 text; written in ISO form
  DateOnly,    // ISO-8601 text; written as yyyy-MM-dd
  Any,         // as it came
  List,        // a list as it came; an empty list when absent or null
  Name,        // composed from first_name and last_name
  ZeroInt,     // not read; written as 0
  Null,        // not read; written as null
  GramLimit,   // a number or numeric text, kept as an integer; 0 when absent
  ReadOnlyAny, // read, not written
  ReadOnlyText // strict text, read, not written
};

struct Key {
  const char *key;
  Kind kind;
};

[[noreturn]] void reject(const char *key, const char *what) { throw RecordReadError(std::string(key) + ": " + what); }

QString composedName(const Json &j) {
  auto part = [&](const char *key) {
    const Json &v = json::at(j, key);
    return v.is_string() ? json::toQ(v.get<std::string>()) : QString();
  };
  return part("first_name") + QLatin1Char(' ') + part("last_name");
}

// Reads one key by its kind and returns the value to write (or to keep, for read-only keys).
Json readValue(const Json &j, const Key &k) {
  const Json &v = json::at(j, k.key);
  switch (k.kind) {
  case Kind::Text:
  case Kind::ReadOnlyText:
    if (!v.is_null() && !v.is_string()) reject(k.key, "a text is required");
    return v;
  case Kind::Int:
    if (!v.is_null() && !v.is_number_integer()) reject(k.key, "an integer is required");
    return v;
  case Kind::Num:
    if (!v.is_null() && !v.is_number()) reject(k.key, "a number is required");
    return v;
  case Kind::Bool:
    if (!v.is_null() && !v.is_boolean()) reject(k.key, "true or false is required");
    return v;
  case Kind::Date:
    return cart_fields::writeDateTime(cart_fields::readDateTime(v, k.key));
  case Kind::DateOnly:
    return cart_fields::writeDate(cart_fields::readDateTime(v, k.key));
  case Kind::List:
    if (v.is_null()) return Json::array();
    if (!v.is_array()) reject(k.key, "a list is required");
    return v;
  case Kind::Name:
    return Json(json::toStd(composedName(j)));
  case Kind::ZeroInt:
    return Json(0);
  case Kind::Null:
    return Json();
  case Kind::GramLimit: {
    const std::optional<double> g = customer_fields::readGramLimit(v);
    return Json(g ? qint64(std::trunc(*g)) : qint64(0));
  }
  case Kind::Any:
  case Kind::ReadOnlyAny:
    return v;
  }
  return Json();
}

std::optional<QString> optText(const Json &v) {
  if (v.is_string()) return json::toQ(v.get<std::string>());
  return std::nullopt;
}

// Writer order of the search row (80 keys).
const Key kRowKeys[] = {
    {"id", Kind::Text}, {"name", Kind::Name}, {"creation", Kind::Date}, {"modified", Kind::Date},
    {"modified_by", Kind::Text}, {"owner", Kind::Text}, {"docstatus", Kind::Int}, {"parent", Kind::Any},
    {"parentfield", Kind::Any}, {"parenttype", Kind::Any}, {"idx", Kind::ZeroInt}, {"naming_series", Kind::Text},
    {"salutation", Kind::Any}, {"customer_name", Kind::Text}, {"gender", Kind::Any}, {"customer_type", Kind::Text},
    {"pan", Kind::Any}, {"tax_withholding_category", Kind::Any}, {"default_bank_account", Kind::Any},
    {"lead_name", Kind::Any}, {"opportunity_name", Kind::Any}, {"image", Kind::Any}, {"account_manager", Kind::Any},
    {"customer_group", Kind::Text}, {"territory", Kind::Text}, {"tax_id", Kind::Any}, {"tax_category", Kind::Any},
    {"so_required", Kind::Null}, {"dn_required", Kind::Int}, {"disabled", Kind::Int},
    {"is_internal_customer", Kind::Int}, {"represents_company", Kind::Any}, {"default_currency", Kind::Any},
    {"default_price_list", Kind::Any}, {"website", Kind::Any}, {"customer_primary_contact", Kind::Text},
    {"mobile_no", Kind::Text}, {"email_id", Kind::Text}, {"customer_primary_address", Kind::Any},
    {"primary_address", Kind::Any}, {"payment_terms", Kind::Any}, {"customer_details", Kind::Any},
    {"market_segment", Kind::Any}, {"industry", Kind::Any}, {"language", Kind::Text}, {"is_frozen", Kind::Int},
    {"loyalty_program", Kind::Any}, {"loyalty_program_tier", Kind::Any}, {"default_sales_partner", Kind::Any},
    {"default_commission_rate", Kind::Num}, {"customer_pos_id", Kind::Any}, {"_user_tags", Kind::Any},
    {"_comments", Kind::Any}, {"_assign", Kind::Any}, {"_liked_by", Kind::Any}, {"date_of_birth", Kind::Date},
    {"allow_marketing", Kind::Text}, {"medical_patient", Kind::Text}, {"drivers_license_number", Kind::Text},
    {"drivers_license_expiry_date", Kind::Date}, {"caregiver", Kind::Text}, {"gram_limit", Kind::GramLimit},
    {"plant_count", Kind::Any}, {"temporary_medical_license", Kind::Text}, {"disable", Kind::Any},
    {"first_name", Kind::Text}, {"last_name", Kind::Text}, {"api_data", Kind::Any}, {"notes", Kind::Any},
    {"gst_category", Kind::Text}, {"export_type", Kind::Any}, {"email_address", Kind::Any},
    {"government_id", Kind::Any}, {"phone_no", Kind::Any}, {"type_of_customer", Kind::Any},
    {"location", Kind::Any}, {"favourite_store", Kind::Any}, {"notes_1", Kind::Any},
    {"loyaltyPoints", Kind::Any}, {"loyaltyPointsValue", Kind::Any},
};

// Writer order of the detail (40 keys), then the keys read and not written.
const Key kDetailKeys[] = {
    {"id", Kind::Text}, {"notes", Kind::Text}, {"name", Kind::Name}, {"owner", Kind::Text},
    {"phone_no", Kind::Text}, {"mobile_no", Kind::Text}, {"image", Kind::Text}, {"government_id", Kind::Text},
    {"government_id_number", Kind::Text}, {"favourite_store", Kind::Text}, {"creation", Kind::Date},
    {"modified", Kind::Date}, {"modified_by", Kind::Text}, {"idx", Kind::Null}, {"docstatus", Kind::Num},
    {"naming_series", Kind::Text}, {"customer_name", Kind::Text}, {"first_name", Kind::Text},
    {"last_name", Kind::Text}, {"medical_patient", Kind::Text}, {"date_of_birth", Kind::DateOnly},
    {"customer_type", Kind::Text}, {"gst_category", Kind::Text}, {"location", Kind::Text},
    {"allow_marketing", Kind::Text}, {"temporary_medical_license", Kind::Text}, {"customer_group", Kind::Text},
    {"territory", Kind::Text}, {"so_required", Kind::Bool}, {"dn_required", Kind::Bool}, {"disabled", Kind::Bool},
    {"is_internal_customer", Kind::Bool}, {"language", Kind::Text}, {"is_frozen", Kind::Bool},
    {"default_commission_rate", Kind::Num}, {"doctype", Kind::Text}, {"companies", Kind::List},
    {"accounts", Kind::List}, {"credit_limits", Kind::List}, {"sales_team", Kind::List},
    {"email_id", Kind::ReadOnlyText}, {"loyaltyPoints", Kind::ReadOnlyAny},
    {"totalLoyaltyPointsEarned", Kind::ReadOnlyAny}, {"totalLoyaltyPointsEarnedValue", Kind::ReadOnlyAny},
    {"totalLoyaltyPointsRedeemed", Kind::ReadOnlyAny}, {"totalLoyaltyPointsRedeemedValue", Kind::ReadOnlyAny},
};

} // namespace

// ---- search row ----------------------------------------------------------------------------------------

FilterCustomerData FilterCustomerData::fromJson(const Json &j) {
  if (!j.is_object()) throw RecordReadError("customer row: an object is required");
  auto out = std::make_shared<Json>(Json::object());
  for (const Key &k : kRowKeys) (*out)[k.key] = readValue(j, k);
  FilterCustomerData r;
  r.id = json::text((*out)["id"]);
  r.name = json::toQ((*out)["name"].get<std::string>());
  r.email_id = optText((*out)["email_id"]);
  r.mobile_no = optText((*out)["mobile_no"]);
  r.first_name = optText((*out)["first_name"]);
  r.last_name = optText((*out)["last_name"]);
  r.customer_group = optText((*out)["customer_group"]);
  r.date_of_birth = cart_fields::readDateTime(json::at(j, "date_of_birth"), "date_of_birth");
  r.gram_limit = (*out)["gram_limit"].get<qint64>();
  const Json &points = (*out)["loyaltyPoints"];
  if (!points.is_null()) r.loyaltyPointsText = json::text(points);
  r.m_json = std::move(out);
  return r;
}

Json FilterCustomerData::toJson() const { return m_json ? *m_json : Json::object(); }

Json FilterCustomerData::value(const char *key) const { return m_json ? json::at(*m_json, key) : Json(); }

FilterCustomerModel FilterCustomerModel::fromJson(const Json &j) {
  FilterCustomerModel m;
  m.data = QList<FilterCustomerData>();
  const Json &rows = json::at(j, "data");
  if (rows.is_null()) return m;
  if (!rows.is_array()) throw RecordReadError("data: a list is required");
  customer_fields::forEachReadableRow(rows, "customer search",
                                      [&m](const Json &row) { m.data->append(FilterCustomerData::fromJson(row)); });
  return m;
}

Json FilterCustomerModel::toJson() const {
  Json rows = Json::array();
  if (data)
    for (const auto &r : *data) rows.push_back(r.toJson());
  return Json{{"data", rows}};
}

// ---- detail --------------------------------------------------------------------------------------------

Data Data::fromJson(const Json &j) {
  if (!j.is_object()) throw RecordReadError("customer detail: an object is required");
  auto out = std::make_shared<Json>(Json::object());
  auto readOnly = std::make_shared<Json>(Json::object());
  for (const Key &k : kDetailKeys) {
    const bool written = k.kind != Kind::ReadOnlyAny && k.kind != Kind::ReadOnlyText;
    (written ? *out : *readOnly)[k.key] = readValue(j, k);
  }
  Data d;
  d.id = json::text((*out)["id"]);
  d.name = json::toQ((*out)["name"].get<std::string>());
  d.notes = optText((*out)["notes"]);
  d.owner = optText((*out)["owner"]);
  d.phone_no = optText((*out)["phone_no"]);
  d.mobile_no = optText((*out)["mobile_no"]);
  d.image = optText((*out)["image"]);
  d.government_id = optText((*out)["government_id"]);
  d.government_id_number = optText((*out)["government_id_number"]);
  d.favourite_store = optText((*out)["favourite_store"]);
  d.first_name = optText((*out)["first_name"]);
  d.last_name = optText((*out)["last_name"]);
  d.customer_type = optText((*out)["customer_type"]);
  d.location = optText((*out)["location"]);
  d.customer_group = optText((*out)["customer_group"]);
  d.email_id = optText((*readOnly)["email_id"]);
  d.creation = cart_fields::readDateTime(json::at(j, "creation"), "creation");
  d.date_of_birth = cart_fields::readDateTime(json::at(j, "date_of_birth"), "date_of_birth");
  d.m_json = std::move(out);
  d.m_readOnly = std::move(readOnly);
  return d;
}

Json Data::toJson() const { return m_json ? *m_json : Json::object(); }

Json Data::value(const char *key) const {
  if (m_json && m_json->contains(key)) return json::at(*m_json, key);
  return m_readOnly ? json::at(*m_readOnly, key) : Json();
}

QString Data::figure(const char *key) const {
  const Json v = value(key);
  if (v.is_null()) return QStringLiteral("0");
  return json::text(v);
}

QString Data::dateOfBirthText() const {
  const Json v = m_json ? json::at(*m_json, "date_of_birth") : Json();
  return v.is_string() ? json::toQ(v.get<std::string>()).left(10) : QString();
}

GetCustomerByDetailModel GetCustomerByDetailModel::fromJson(const Json &j) {
  GetCustomerByDetailModel m;
  const Json &d = json::at(j, "data");
  if (d.is_null()) return m;
  if (!d.is_object()) throw RecordReadError("data: a map is required");
  m.data = Data::fromJson(d);
  return m;
}

Json GetCustomerByDetailModel::toJson() const { return Json{{"data", data ? data->toJson() : Json()}}; }
