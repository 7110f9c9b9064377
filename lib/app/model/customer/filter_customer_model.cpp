#include "app/model/customer/filter_customer_model.h"
#include "app/model/customer/customer_records.h"

#include "app/model/common/record_fields.h"
#include "app/model/record_read_error.h"
#include "core/json.h"

#include <cmath>
#include <string_view>

namespace {

enum class FilterKind {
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
  FilterKind kind;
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
  case FilterKind::Text:
  case FilterKind::ReadOnlyText:
    if (!v.is_null() && !v.is_string()) reject(k.key, "a text is required");
    return v;
  case FilterKind::Int:
    if (!v.is_null() && !v.is_number_integer()) reject(k.key, "an integer is required");
    return v;
  case FilterKind::Num:
    if (!v.is_null() && !v.is_number()) reject(k.key, "a number is required");
    return v;
  case FilterKind::Bool:
    if (!v.is_null() && !v.is_boolean()) reject(k.key, "true or false is required");
    return v;
  case FilterKind::Date:
    return record::writeDateTime(record::readDateTime(v, k.key));
  case FilterKind::DateOnly:
    return record::writeDate(record::readDateTime(v, k.key));
  case FilterKind::List:
    if (v.is_null()) return Json::array();
    if (!v.is_array()) reject(k.key, "a list is required");
    return v;
  case FilterKind::Name:
    return Json(json::toStd(composedName(j)));
  case FilterKind::ZeroInt:
    return Json(0);
  case FilterKind::Null:
    return Json();
  case FilterKind::GramLimit: {
    return Json(qint64(std::trunc(record::readReal(record::Rule::FiniteRealOrNone, v, "gram_limit"))));
  }
  case FilterKind::Any:
  case FilterKind::ReadOnlyAny:
    return v;
  }
  return Json();
}

QString recordText(const Json &doc) { return QString::fromUtf8(json::dump(doc)); }

Json documentOf(const QString &record) {
  if (record.isEmpty()) return Json::object();
  std::optional<Json> parsed = json::parse(record.toUtf8());
  return parsed && parsed->is_object() ? std::move(*parsed) : Json::object();
}

// A loyalty figure as plain text: "0" when absent or null.
QString figureText(const Json &v) { return v.is_null() ? QStringLiteral("0") : json::text(v); }

std::optional<QString> optText(const Json &v) {
  if (v.is_string()) return json::toQ(v.get<std::string>());
  return std::nullopt;
}

// Writer order of the search row (80 keys).
const Key kRowKeys[] = {
    {"id", FilterKind::Text}, {"name", FilterKind::Name}, {"creation", FilterKind::Date}, {"modified", FilterKind::Date},
    {"modified_by", FilterKind::Text}, {"owner", FilterKind::Text}, {"docstatus", FilterKind::Int}, {"parent", FilterKind::Any},
    {"parentfield", FilterKind::Any}, {"parenttype", FilterKind::Any}, {"idx", FilterKind::ZeroInt}, {"naming_series", FilterKind::Text},
    {"salutation", FilterKind::Any}, {"customer_name", FilterKind::Text}, {"gender", FilterKind::Any}, {"customer_type", FilterKind::Text},
    {"pan", FilterKind::Any}, {"tax_withholding_category", FilterKind::Any}, {"default_bank_account", FilterKind::Any},
    {"lead_name", FilterKind::Any}, {"opportunity_name", FilterKind::Any}, {"image", FilterKind::Any}, {"account_manager", FilterKind::Any},
    {"customer_group", FilterKind::Text}, {"territory", FilterKind::Text}, {"tax_id", FilterKind::Any}, {"tax_category", FilterKind::Any},
    {"so_required", FilterKind::Null}, {"dn_required", FilterKind::Int}, {"disabled", FilterKind::Int},
    {"is_internal_customer", FilterKind::Int}, {"represents_company", FilterKind::Any}, {"default_currency", FilterKind::Any},
    {"default_price_list", FilterKind::Any}, {"website", FilterKind::Any}, {"customer_primary_contact", FilterKind::Text},
    {"mobile_no", FilterKind::Text}, {"email_id", FilterKind::Text}, {"customer_primary_address", FilterKind::Any},
    {"primary_address", FilterKind::Any}, {"payment_terms", FilterKind::Any}, {"customer_details", FilterKind::Any},
    {"market_segment", FilterKind::Any}, {"industry", FilterKind::Any}, {"language", FilterKind::Text}, {"is_frozen", FilterKind::Int},
    {"loyalty_program", FilterKind::Any}, {"loyalty_program_tier", FilterKind::Any}, {"default_sales_partner", FilterKind::Any},
    {"default_commission_rate", FilterKind::Num}, {"customer_pos_id", FilterKind::Any}, {"_user_tags", FilterKind::Any},
    {"_comments", FilterKind::Any}, {"_assign", FilterKind::Any}, {"_liked_by", FilterKind::Any}, {"date_of_birth", FilterKind::Date},
    {"allow_marketing", FilterKind::Text}, {"medical_patient", FilterKind::Text}, {"drivers_license_number", FilterKind::Text},
    {"drivers_license_expiry_date", FilterKind::Date}, {"caregiver", FilterKind::Text}, {"gram_limit", FilterKind::GramLimit},
    {"plant_count", FilterKind::Any}, {"temporary_medical_license", FilterKind::Text}, {"disable", FilterKind::Any},
    {"first_name", FilterKind::Text}, {"last_name", FilterKind::Text}, {"api_data", FilterKind::Any}, {"notes", FilterKind::Any},
    {"gst_category", FilterKind::Text}, {"export_type", FilterKind::Any}, {"email_address", FilterKind::Any},
    {"government_id", FilterKind::Any}, {"phone_no", FilterKind::Any}, {"type_of_customer", FilterKind::Any},
    {"location", FilterKind::Any}, {"favourite_store", FilterKind::Any}, {"notes_1", FilterKind::Any},
    {"loyaltyPoints", FilterKind::Any}, {"loyaltyPointsValue", FilterKind::Any},
};

// Writer order of the detail (40 keys), then the keys read and not written.
const Key kDetailKeys[] = {
    {"id", FilterKind::Text}, {"notes", FilterKind::Text}, {"name", FilterKind::Name}, {"owner", FilterKind::Text},
    {"phone_no", FilterKind::Text}, {"mobile_no", FilterKind::Text}, {"image", FilterKind::Text}, {"government_id", FilterKind::Text},
    {"government_id_number", FilterKind::Text}, {"favourite_store", FilterKind::Text}, {"creation", FilterKind::Date},
    {"modified", FilterKind::Date}, {"modified_by", FilterKind::Text}, {"idx", FilterKind::Null}, {"docstatus", FilterKind::Num},
    {"naming_series", FilterKind::Text}, {"customer_name", FilterKind::Text}, {"first_name", FilterKind::Text},
    {"last_name", FilterKind::Text}, {"medical_patient", FilterKind::Text}, {"date_of_birth", FilterKind::DateOnly},
    {"customer_type", FilterKind::Text}, {"gst_category", FilterKind::Text}, {"location", FilterKind::Text},
    {"allow_marketing", FilterKind::Text}, {"temporary_medical_license", FilterKind::Text}, {"customer_group", FilterKind::Text},
    {"territory", FilterKind::Text}, {"so_required", FilterKind::Bool}, {"dn_required", FilterKind::Bool}, {"disabled", FilterKind::Bool},
    {"is_internal_customer", FilterKind::Bool}, {"language", FilterKind::Text}, {"is_frozen", FilterKind::Bool},
    {"default_commission_rate", FilterKind::Num}, {"doctype", FilterKind::Text}, {"companies", FilterKind::List},
    {"accounts", FilterKind::List}, {"credit_limits", FilterKind::List}, {"sales_team", FilterKind::List},
    {"email_id", FilterKind::ReadOnlyText}, {"loyaltyPoints", FilterKind::ReadOnlyAny},
    {"totalLoyaltyPointsEarned", FilterKind::ReadOnlyAny}, {"totalLoyaltyPointsEarnedValue", FilterKind::ReadOnlyAny},
    {"totalLoyaltyPointsRedeemed", FilterKind::ReadOnlyAny}, {"totalLoyaltyPointsRedeemedValue", FilterKind::ReadOnlyAny},
};

} // namespace

// ---- search row ----------------------------------------------------------------------------------------

namespace customer_records {

FilterCustomerData readSearchRow(const Json &j) {
  if (!j.is_object()) throw RecordReadError("customer row: an object is required");
  Json out = Json::object();
  for (const Key &k : kRowKeys) out[k.key] = readValue(j, k);
  FilterCustomerData r;
  r.id = json::text(out["id"]);
  r.name = json::toQ(out["name"].get<std::string>());
  r.email_id = optText(out["email_id"]);
  r.mobile_no = optText(out["mobile_no"]);
  r.first_name = optText(out["first_name"]);
  r.last_name = optText(out["last_name"]);
  r.customer_group = optText(out["customer_group"]);
  r.date_of_birth = record::readDateTime(json::at(j, "date_of_birth"), "date_of_birth");
  r.gram_limit = out["gram_limit"].get<qint64>();
  const Json &points = out["loyaltyPoints"];
  if (!points.is_null()) r.loyaltyPointsText = json::text(points);
  r.record = recordText(out);
  return r;
}

Json searchRowDocument(const FilterCustomerData &row) { return documentOf(row.record); }

QList<FilterCustomerData> readSearchRows(const Json &rows) {
  QList<FilterCustomerData> out;
  if (rows.is_null()) return out;
  if (!rows.is_array()) throw RecordReadError("data: a list is required");
  record::forEachReadableRow(rows, [&out](const Json &row) { out.append(readSearchRow(row)); }, skippedSearchRow);
  return out;
}

// ---- detail --------------------------------------------------------------------------------------------

Data readCustomerDetail(const Json &j) {
  if (!j.is_object()) throw RecordReadError("customer detail: an object is required");
  Json out = Json::object();
  Json readOnly = Json::object();
  for (const Key &k : kDetailKeys) {
    const bool written = k.kind != FilterKind::ReadOnlyAny && k.kind != FilterKind::ReadOnlyText;
    (written ? out : readOnly)[k.key] = readValue(j, k);
  }
  Data d;
  d.id = json::text(out["id"]);
  d.name = json::toQ(out["name"].get<std::string>());
  d.notes = optText(out["notes"]);
  d.owner = optText(out["owner"]);
  d.phone_no = optText(out["phone_no"]);
  d.mobile_no = optText(out["mobile_no"]);
  d.image = optText(out["image"]);
  d.government_id = optText(out["government_id"]);
  d.government_id_number = optText(out["government_id_number"]);
  d.favourite_store = optText(out["favourite_store"]);
  d.first_name = optText(out["first_name"]);
  d.last_name = optText(out["last_name"]);
  d.customer_type = optText(out["customer_type"]);
  d.location = optText(out["location"]);
  d.customer_group = optText(out["customer_group"]);
  d.email_id = optText(readOnly["email_id"]);
  d.creation = record::readDateTime(json::at(j, "creation"), "creation");
  d.date_of_birth = record::readDateTime(json::at(j, "date_of_birth"), "date_of_birth");
  d.loyaltyPoints = figureText(readOnly["loyaltyPoints"]);
  d.totalLoyaltyPointsEarned = figureText(readOnly["totalLoyaltyPointsEarned"]);
  d.totalLoyaltyPointsEarnedValue = figureText(readOnly["totalLoyaltyPointsEarnedValue"]);
  d.totalLoyaltyPointsRedeemed = figureText(readOnly["totalLoyaltyPointsRedeemed"]);
  d.totalLoyaltyPointsRedeemedValue = figureText(readOnly["totalLoyaltyPointsRedeemedValue"]);
  const Json &born = out["date_of_birth"];
  if (born.is_string()) d.birthDateText = json::toQ(born.get<std::string>()).left(10);
  d.record = recordText(out);
  return d;
}

Json customerDetailDocument(const Data &customer) { return documentOf(customer.record); }

} // namespace customer_records

QString Data::figure(const char *key) const {
  const std::string_view k(key);
  if (k == "loyaltyPoints") return loyaltyPoints;
  if (k == "totalLoyaltyPointsEarned") return totalLoyaltyPointsEarned;
  if (k == "totalLoyaltyPointsEarnedValue") return totalLoyaltyPointsEarnedValue;
  if (k == "totalLoyaltyPointsRedeemed") return totalLoyaltyPointsRedeemed;
  if (k == "totalLoyaltyPointsRedeemedValue") return totalLoyaltyPointsRedeemedValue;
  return QStringLiteral("0");
}
