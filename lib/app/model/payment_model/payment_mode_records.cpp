/*
 * Turns back office payment-mode maps into PaymentMode values and back. read fills the fields from
 * one key table, drops a mode without an id or a readable name, and keeps the map's JSON text.
 * write parses that text again, so writing gives the map as received rather than the typed fields.
 * readList and redeemPoints both go through read.
 */
#include "app/model/payment_model/payment_mode_records.h"
#include "app/model/common/record_fields.h"
#include "core/json.h"
#include "core/shown_text.h"

#include <QLoggingCategory>

Q_LOGGING_CATEGORY(lcPaymentModeRecords, "pos.records.payment_modes", QtInfoMsg)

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
  if (m.id.isEmpty() || !shown_text::isReadable(m.name)) return std::nullopt;
  m.name = shown_text::neutralised(m.name);
  // TextForm turns a numeric id into text, so this records whether the id came as a JSON string:
  // {"id": 7} gives id "7" and false.
  m.idIsText = json::at(mode, "id").is_string();
  m.record = json::dump(mode);
  return m;
}

QList<PaymentMode> readList(const Json &modes) {
  QList<PaymentMode> out;
  if (!modes.is_array()) return out;
  for (const Json &m : modes) {
    if (std::optional<PaymentMode> mode = read(m)) out.append(std::move(*mode));
    else
      qCWarning(lcPaymentModeRecords).noquote()
          << "A payment mode without an id or a readable name is left out: " +
                 shown_text::logged(m.is_object() ? json::text(json::at(m, "id")) : QString::fromStdString(record::describe(m)));
  }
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
  // Going through read sets record and idIsText (true here) the same way as for a mode from the
  // back office.
  return *read(m);
}

} // namespace payment_mode_records
