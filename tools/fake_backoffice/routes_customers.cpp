// The customer routes: search, details, create and update, groups, loyalty points.
#include "catalogue.h"
#include "route_helpers.h"
#include "routes.h"

#include <QDate>
#include <algorithm>
#include <charconv>
#include <cmath>
#include <vector>

namespace fbo {
// ---- customers: one stored record, written out in the two forms the terminal reads ----

std::string fullName(const Json &c) {
  // First and last names are joined and trimmed; when both are empty, "customer_name" is used.
  // Example: first "Ana" with no last name gives "Ana".
  const QString n = QString("%1 %2").arg(qs(c.value("first_name", Json())), qs(c.value("last_name", Json()))).trimmed();
  return n.isEmpty() ? qs(c.value("customer_name", Json())).toStdString() : n.toStdString();
}

namespace {

// Passes the value through only when it is text equal to one of `allowed`; anything else becomes
// null. Example: a territory of "Quebec" gives null.
Json valueSet(const Json &c, const char *key, std::initializer_list<const char *> allowed) {
  const Json v = c.value(key, Json());
  if (!v.is_string()) return nullptr;
  for (const char *a : allowed)
    if (v.get<std::string>() == a) return v;
  return nullptr;
}

Json searchRow(const Json &c) {
  Json r = Json::object();
  // Records without a creation time get a fixed one, and "modified" falls back to the creation
  // time.
  const std::string created = c.value("creation", std::string("2024-02-01T10:00:00.000"));
  r["id"] = text(c, "id");
  r["name"] = fullName(c);
  r["creation"] = created;
  r["modified"] = c.value("modified", Json(created));
  r["modified_by"] = "Administrator";
  r["owner"] = "Administrator";
  r["docstatus"] = 0;
  for (const char *k : {"parent", "parentfield", "parenttype"}) r[k] = nullptr;
  r["idx"] = 0;
  r["naming_series"] = "CUST-.YYYY.-";
  r["salutation"] = nullptr;
  r["customer_name"] = fullName(c);
  r["gender"] = c.value("gender", Json());
  r["customer_type"] = "Individual";
  for (const char *k : {"pan", "tax_withholding_category", "default_bank_account", "lead_name", "opportunity_name"})
    r[k] = nullptr;
  r["image"] = c.value("image", Json());
  r["account_manager"] = nullptr;
  // The list form accepts only these groups and territories; any other value is sent as null,
  // while the detail form passes it through as text.
  r["customer_group"] = valueSet(c, "customer_group", {"Person", "Other (with note)"});
  r["territory"] = valueSet(c, "territory", {"All Territories", "Ontario"});
  r["tax_id"] = nullptr;
  r["tax_category"] = nullptr;
  r["so_required"] = 0;
  r["dn_required"] = 0;
  r["disabled"] = 0;
  r["is_internal_customer"] = 0;
  for (const char *k : {"represents_company", "default_currency", "default_price_list", "website"}) r[k] = nullptr;
  r["customer_primary_contact"] = nullptr;
  r["mobile_no"] = text(c, "mobile_no");
  r["email_id"] = text(c, "email_id");
  for (const char *k : {"customer_primary_address", "primary_address", "payment_terms", "customer_details",
                        "market_segment", "industry"})
    r[k] = nullptr;
  r["language"] = "en-US";
  r["is_frozen"] = 0;
  r["loyalty_program"] = nullptr;
  r["loyalty_program_tier"] = c.value("loyalty_program_tier", Json());
  r["default_sales_partner"] = nullptr;
  r["default_commission_rate"] = 0.0;
  for (const char *k : {"customer_pos_id", "_user_tags", "_comments", "_assign", "_liked_by"}) r[k] = nullptr;
  r["date_of_birth"] = text(c, "date_of_birth");
  r["allow_marketing"] = valueSet(c, "allow_marketing", {"Yes", "No"});
  // Unlike the other yes/no fields, marketing consent falls back to "No" rather than null.
  if (r["allow_marketing"].is_null()) r["allow_marketing"] = "No";
  r["medical_patient"] = valueSet(c, "medical_patient", {"Yes", "No"});
  r["drivers_license_number"] = text(c, "drivers_license_number");
  r["drivers_license_expiry_date"] = text(c, "drivers_license_expiry_date");
  r["caregiver"] = text(c, "caregiver");
  r["gram_limit"] = nullptr;  // read as text by one reader and as a number by another: left out
  r["plant_count"] = nullptr;
  r["temporary_medical_license"] = valueSet(c, "temporary_medical_license", {"Yes", "No"});
  r["disable"] = nullptr;
  r["first_name"] = text(c, "first_name");
  r["last_name"] = text(c, "last_name");
  r["api_data"] = nullptr;
  r["notes"] = c.value("notes", Json());
  r["gst_category"] = "Unregistered";
  r["export_type"] = nullptr;
  r["email_address"] = c.value("email_id", Json());
  r["government_id"] = c.value("government_id", Json());
  r["phone_no"] = c.value("phone_no", Json());
  r["type_of_customer"] = nullptr;
  r["location"] = c.value("location", Json());
  r["favourite_store"] = c.value("favourite_store", Json());
  r["notes_1"] = nullptr;
  // The loyalty figures default to zero when the record has none.
  r["loyaltyPoints"] = c.value("loyaltyPoints", Json(0));
  r["loyaltyPointsValue"] = c.value("loyaltyPointsValue", Json(0.0));
  r["springBigPointsBalance"] = c.value("springBigPointsBalance", Json(0));
  return r;
}

// The form one customer is read in. Flags are booleans here, where the list form uses 0, and most
// fields pass through text() rather than being restricted to a fixed set.
Json detailRecord(const Json &c) {
  Json r = Json::object();
  const std::string created = c.value("creation", std::string("2024-02-01T10:00:00.000"));
  r["id"] = text(c, "id");
  r["notes"] = text(c, "notes");
  r["name"] = fullName(c);
  r["owner"] = "Administrator";
  r["phone_no"] = text(c, "phone_no");
  r["mobile_no"] = text(c, "mobile_no");
  r["image"] = text(c, "image");
  r["government_id"] = text(c, "government_id");
  r["government_id_number"] = text(c, "government_id_number");
  r["favourite_store"] = text(c, "favourite_store");
  r["creation"] = created;
  r["modified"] = c.value("modified", Json(created));
  r["modified_by"] = "Administrator";
  r["idx"] = nullptr;
  r["docstatus"] = 0;
  r["naming_series"] = "CUST-.YYYY.-";
  r["customer_name"] = fullName(c);
  r["first_name"] = text(c, "first_name");
  r["last_name"] = text(c, "last_name");
  r["medical_patient"] = text(c, "medical_patient");
  r["date_of_birth"] = text(c, "date_of_birth");
  r["customer_type"] = "Individual";
  r["gst_category"] = "Unregistered";
  r["location"] = text(c, "location");
  // Any text value is kept, while a missing or non-text value becomes "No".
  r["allow_marketing"] = c.value("allow_marketing", Json("No")).is_string() ? c.value("allow_marketing", Json("No")) : Json("No");
  r["temporary_medical_license"] = text(c, "temporary_medical_license");
  r["customer_group"] = text(c, "customer_group");
  r["territory"] = text(c, "territory");
  r["so_required"] = false;
  r["dn_required"] = false;
  r["disabled"] = false;
  r["is_internal_customer"] = false;
  r["language"] = "en-US";
  r["is_frozen"] = false;
  r["default_commission_rate"] = 0.0;
  r["doctype"] = "Customer";
  for (const char *k : {"companies", "accounts", "credit_limits", "sales_team"}) r[k] = Json::array();
  r["email_id"] = text(c, "email_id");
  r["loyaltyPoints"] = c.value("loyaltyPoints", Json(0));
  // With no stored lifetime totals, the earned figures fall back to the current balance and its
  // value.
  r["totalLoyaltyPointsEarned"] = c.value("totalLoyaltyPointsEarned", c.value("loyaltyPoints", Json(0)));
  r["totalLoyaltyPointsEarnedValue"] = c.value("totalLoyaltyPointsEarnedValue", c.value("loyaltyPointsValue", Json(0.0)));
  r["totalLoyaltyPointsRedeemed"] = c.value("totalLoyaltyPointsRedeemed", Json(0));
  r["totalLoyaltyPointsRedeemedValue"] = c.value("totalLoyaltyPointsRedeemedValue", Json(0.0));
  return r;
}

// The picture of a create or update body: a new one is kept (served by the image host under the customer's
// image path); remove_img alone empties the path. The picture text itself is not kept in the record.
void storePicture(BackOffice &office, Json &c) {
  // Both request keys are always removed from the record, even when neither applies.
  const Json picture = c.value("base64Image", Json());
  const bool remove = c.value("remove_img", Json(false)) == Json(true);
  c.erase("base64Image");
  c.erase("remove_img");
  if (!office.state().value("images", Json()).is_object()) office.state()["images"] = Json::object();
  // The path is built from the record's id, so the id must be set before this is called (create
  // assigns it first).
  const std::string path = "files/customers/" + qs(c.value("id", Json())).toStdString() + ".jpg";
  // A non-empty picture wins over remove_img. With neither, the record's image is left as it was.
  if (picture.is_string() && !picture.get<std::string>().empty()) {
    office.state()["images"][path] = picture;
    c["image"] = path;
  } else if (remove) {
    office.state()["images"].erase(path);
    c["image"] = "";
  }
}

} // namespace

Json &customers(BackOffice &office, const Data &d) {
  Json &st = office.state();
  // Seeded once from the fixture when it is an array, otherwise as an empty list; creates and
  // updates change only the run's copy.
  if (st.value("customers", Json()).is_null()) st["customers"] = d.fixture("customers").is_array() ? d.fixture("customers") : Json::array();
  return st["customers"];
}

// Returns a pointer into the run's customer list for the first matching id, or null.
Json *findCustomer(BackOffice &office, const Data &d, const QString &id) {
  for (auto &c : customers(office, d))
    if (qs(c.value("id", Json())) == id) return &c;
  return nullptr;
}

void registerCustomerRoutes(BackOffice &office, Data &data) {
  [[maybe_unused]] BackOffice *bo = &office;
  [[maybe_unused]] Data *d = &data;

  office.route("CUSTOMER", "GET", "customers", [bo, d](Request &r) {
    const QString search = r.q("search");
    // The text "null" is treated as no search, so every customer matches.
    const bool any = search.isEmpty() || search == "null";
    const int start = std::max(0, intQuery(r, "start", 0));
    // "start" is never below 0 and "limit" stays within 1 to 500. Example: start 40 and limit 20
    // with 45 matches return 5 rows.
    const int limit = std::clamp(intQuery(r, "limit", 20), 1, 500);
    Json matched = Json::array();
    // search_type narrows the search to one field; "" or "null" searches them all.
    const QString type = r.q("search_type");
    for (const auto &c : customers(*bo, *d)) {
      QString hay;
      // An unknown search_type, like "" or "null", searches the joined name, e-mail, phone and id.
      if (type == "name") hay = QString::fromStdString(fullName(c));
      else if (type == "mobile_no") hay = qs(c.value("mobile_no", Json()));
      else if (type == "email") hay = qs(c.value("email_id", Json()));
      else if (type == "govt_id") hay = qs(c.value("government_id_number", Json()));
      else
        hay = QString::fromStdString(fullName(c)) + ' ' + qs(c.value("email_id", Json())) + ' ' +
              qs(c.value("mobile_no", Json())) + ' ' + qs(c.value("id", Json()));
      // Matching is a case-insensitive substring test.
      if (any || hay.contains(search, Qt::CaseInsensitive)) matched.push_back(searchRow(c));
    }
    Json page = Json::array();
    for (int i = start; i < std::min(int(matched.size()), start + limit); ++i) page.push_back(matched[size_t(i)]);
    // "total_records" counts every match, not just the page returned.
    return jsonReply(Json{{"statusCode", 200}, {"result", page}, {"total_records", matched.size()},
                          {"customerGroups", d->fixture("customer_groups").value("names", Json::array())}});
  });
  office.route("CUSTOMER", "GET", "customers/*", [bo, d](Request &r) {
    const Json *c = findCustomer(*bo, *d, r.param(0));
    if (!c) return messageReply(404, "Customer not found");
    return jsonReply(okBody(Json{{"customer", detailRecord(*c)}}));
  });
  office.route("CUSTOMER", "POST", "customers", [bo, d](Request &r) {
    const auto body = r.json();
    if (!body || !body->is_object()) return messageReply(400, "Invalid request body");
    if (qs(body->value("first_name", Json())).trimmed().isEmpty()) return messageReply(422, "First name is required");
    // A customer on file with the same e-mail or phone is named in the refusal, as a back office does.
    const QString email = qs(body->value("email_id", Json())).trimmed();
    // Phone numbers are compared by their digits only. Example: "(416) 555-0100" and
    // "416-555-0100" match.
    auto digits = [](const QString &t) {
      QString out;
      for (const QChar c : t)
        if (c.isDigit()) out += c;
      return out;
    };
    const QString phone = digits(qs(body->value("mobile_no", Json())));
    for (const auto &c : customers(*bo, *d)) {
      const bool sameEmail = !email.isEmpty() && qs(c.value("email_id", Json())).compare(email, Qt::CaseInsensitive) == 0;
      const bool samePhone = !phone.isEmpty() && digits(qs(c.value("mobile_no", Json()))) == phone;
      // The first customer on file that matches is named in the refusal; an e-mail match is
      // reported ahead of a phone match on the same record.
      if (sameEmail || samePhone)
        return messageReply(409, QString("A customer with this %1 already exists: %2 (%3)")
                                     .arg(sameEmail ? "email" : "phone number", QString::fromStdString(fullName(c)),
                                          qs(c.value("id", Json()))));
    }
    // Every field of the body is stored as sent, and the id, creation time and picture are set on
    // top.
    Json c = *body;
    // The id is the list size plus one, padded to five digits. Example: with 7 customers the new
    // one gets CUST-2026-00008.
    c["id"] = QString("CUST-2026-%1").arg(customers(*bo, *d).size() + 1, 5, 10, QChar('0')).toStdString();
    c["creation"] = nowIso();
    storePicture(*bo, c);
    customers(*bo, *d).push_back(c);
    return jsonReply(okBody(detailRecord(c), "Customer created successfully"));
  });
  office.route("CUSTOMER", "POST", "customers/*/update", [bo, d](Request &r) {
    const auto body = r.json();
    if (!body || !body->is_object()) return messageReply(400, "Invalid request body");
    Json *c = findCustomer(*bo, *d, r.param(0));
    if (!c) return messageReply(404, "Customer not found");
    // Every body key except "id" overwrites the stored value. No e-mail or phone duplicate check
    // is made on update.
    for (auto it = body->begin(); it != body->end(); ++it)
      if (it.key() != "id") (*c)[it.key()] = it.value();
    (*c)["modified"] = nowIso();
    // Runs after the merge, so a picture sent in the update is stored and its text removed from
    // the record.
    storePicture(*bo, *c);
    return jsonReply(okBody(detailRecord(*c), "Customer updated successfully"));
  });
  office.route("CUSTOMER", "GET", "customer-groups/groups-for-mobile", [d](Request &) {
    // Only the discount lists of the fixture are served.
    const Json &g = d->fixture("customer_groups");
    return jsonReply(Json{{"statusCode", 200},
                          {"result_discount", g.value("result_discount", Json::array())},
                          {"price_discount_slabs", g.value("price_discount_slabs", Json::array())}});
  });
  office.route("CUSTOMER", "POST", "customers/*/update-spring-big-points", [bo, d](Request &r) {
    // The request body is not read; the stored balance is returned unchanged.
    const Json *c = findCustomer(*bo, *d, r.param(0));
    if (!c) return messageReply(404, "Customer not found");
    return jsonReply(okBody(Json{{"customerId", r.param(0).toStdString()},
                                 {"springBigPointsBalance", c->value("springBigPointsBalance", Json(0))}}));
  });
}

} // namespace fbo
