#include "app/model/order_model/invoice_detail_model.h"
#include "core/json.h"

#include "app/model/record_read_error.h"

namespace {

[[noreturn]] void detailWrongKind(const char *key, const char *kind) {
  throw RecordReadError(std::string("invoice: \"") + key + "\" is not " + kind);
}

std::optional<QString> detailReadText(const Json &j, const char *key) {
  auto it = j.find(key);
  if (it == j.end() || it->is_null()) return std::nullopt;
  if (!it->is_string()) detailWrongKind(key, "text");
  return QString::fromStdString(it->get<std::string>());
}

std::optional<double> detailReadNumber(const Json &j, const char *key) {
  auto it = j.find(key);
  if (it == j.end() || it->is_null()) return std::nullopt;
  if (!it->is_number()) detailWrongKind(key, "a number");
  return it->get<double>();
}

std::optional<bool> detailReadBool(const Json &j, const char *key) {
  auto it = j.find(key);
  if (it == j.end() || it->is_null()) return std::nullopt;
  if (!it->is_boolean()) detailWrongKind(key, "true or false");
  return it->get<bool>();
}

void detailRequireObject(const Json &j, const char *what) {
  if (!j.is_object()) throw RecordReadError(std::string(what) + " is not a map");
}

Json detailOut(const std::optional<QString> &v) { return v ? Json(v->toStdString()) : Json(); }
Json detailOut(const std::optional<double> &v) { return v ? Json(*v) : Json(); }
Json detailOut(const std::optional<bool> &v) { return v ? Json(*v) : Json(); }

} // namespace

Taxes Taxes::fromJson(const Json &j) {
  detailRequireObject(j, "a tax line");
  Taxes t;
  t.id = detailReadText(j, "id");
  t.taxId = detailReadText(j, "taxId");
  t.invoiceId = detailReadText(j, "invoiceId");
  t.accountHead = detailReadText(j, "accountHead");
  t.isPercent = detailReadBool(j, "isPercent");
  t.taxAmount = detailReadNumber(j, "taxAmount");
  t.rate = detailReadNumber(j, "rate");
  // "charge_type" is not kept, whatever it holds.
  t.description = detailReadText(j, "description");
  t.createdAt = detailReadText(j, "createdAt");
  t.updatedAt = detailReadText(j, "updatedAt");
  return t;
}

Json Taxes::toJson() const {
  Json j = Json::object();
  j["id"] = detailOut(id);
  j["taxId"] = detailOut(taxId);
  j["invoiceId"] = detailOut(invoiceId);
  j["accountHead"] = detailOut(accountHead);
  j["isPercent"] = detailOut(isPercent);
  j["taxAmount"] = detailOut(taxAmount);
  j["rate"] = detailOut(rate);
  j["charge_type"] = nullptr;
  j["description"] = detailOut(description);
  j["createdAt"] = detailOut(createdAt);
  j["updatedAt"] = detailOut(updatedAt);
  return j;
}

InvoiceDetailModel InvoiceDetailModel::fromJson(const Json &j) {
  detailRequireObject(j, "an invoice");
  InvoiceDetailModel m;
  m.id = detailReadText(j, "id");
  m.all_deposits = detailReadNumber(j, "all_deposits");
  m.grand_total = detailReadNumber(j, "grand_total");
  if (auto it = j.find("taxes"); it != j.end() && !it->is_null()) {
    if (!it->is_array()) detailWrongKind("taxes", "a list");
    QList<Taxes> list;
    for (const Json &t : *it) list.append(Taxes::fromJson(t));
    m.taxes = std::move(list);
  }
  m.formatted_date = detailReadText(j, "formatted_date");
  return m;
}

Json InvoiceDetailModel::toJson() const {
  Json j = Json::object();
  j["id"] = detailOut(id);
  if (taxes) {
    Json list = Json::array();
    for (const Taxes &t : *taxes) list.push_back(t.toJson());
    j["taxes"] = std::move(list);
  }
  j["formatted_date"] = detailOut(formatted_date);
  j["all_deposits"] = detailOut(all_deposits);
  j["grand_total"] = detailOut(grand_total);
  return j;
}
