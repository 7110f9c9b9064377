#include "app/model/payment_model/payment_mode_records.h"
#include "app/model/common/record_fields.h"
#include "core/json.h"

namespace {

using record::Field;
using record::Rule;

const Field<PaymentMode> kPaymentModeFields[] = {
    {"id", Rule::TextForm, &PaymentMode::id},
    {"name", Rule::TextForm, &PaymentMode::name},
    {"type", Rule::TextForm, &PaymentMode::type},
};

} // namespace

namespace payment_mode_records {

std::optional<PaymentMode> read(const Json &mode) {
  if (!mode.is_object()) return std::nullopt;
  PaymentMode m;
  record::readFields(m, kPaymentModeFields, mode);
  m.idIsText = json::at(mode, "id").is_string();
  m.record = json::dump(mode);
  return m;
}

QList<PaymentMode> readList(const Json &modes) {
  QList<PaymentMode> out;
  if (!modes.is_array()) return out;
  for (const Json &m : modes)
    if (std::optional<PaymentMode> mode = read(m)) out.append(std::move(*mode));
  return out;
}

Json write(const PaymentMode &mode) { return json::parse(mode.record).value_or(Json()); }

Json writeList(const QList<PaymentMode> &modes) {
  Json out = Json::array();
  for (const PaymentMode &m : modes) out.push_back(write(m));
  return out;
}

PaymentMode redeemPoints() {
  Json m = Json::object();
  m["id"] = "redeem_points_id";
  m["name"] = "Redeem Points";
  m["type"] = "redeem";
  return *read(m);
}

} // namespace payment_mode_records
