#include "app/model/customer/customer_records.h"
#include "app/model/common/record_fields.h"
#include "core/json.h"
#include "core/money.h"

#include "app/model/customer/customer_log.h"

#include <QLocale>
#include <cmath>

namespace {

using record::Field;
using record::Rule;

const Field<RewardRecord> kRewardFields[] = {
    {"name", Rule::TextForm, &RewardRecord::name},
    {"discount_type", Rule::TextForm, &RewardRecord::discountType},
    {"discount_amount", Rule::TextForm, &RewardRecord::discountText},
    {"item_value", Rule::TextForm, &RewardRecord::itemValueText},
};

const Field<CustomerGroupRecord> kGroupFields[] = {
    {"id", Rule::TextForm, &CustomerGroupRecord::id},
    {"name", Rule::TextForm, &CustomerGroupRecord::name},
};

// A figure of a reward as a number: a number, or a text that reads as one; NaN otherwise. The text form of a
// number reads back as the same number.
double rewardNumber(const QString &text) {
  bool ok = false;
  const double d = text.trimmed().toDouble(&ok);
  return ok && std::isfinite(d) ? d : std::nan("");
}

} // namespace

Q_LOGGING_CATEGORY(lcCustomer, "pos.customer", QtInfoMsg)

namespace {
void logSkippedCustomerRow(const char *what, const Json &row, qsizetype position, const char *why) {
  const Json &id = json::at(row, "id");
  if (id.is_string() || id.is_number())
    qCWarning(lcCustomer).noquote() << what << "row skipped, id" << json::text(id) << ":" << why;
  else
    qCWarning(lcCustomer).noquote() << what << "row skipped at position" << position << ":" << why;
}
} // namespace

namespace customer_records {

RewardRecord readReward(const Json &json) {
  if (!json.is_object()) throw RecordReadError("reward: a map is required");
  RewardRecord r;
  record::readFields(r, kRewardFields, json);
  const double points = rewardNumber(r.itemValueText);
  r.itemValue = std::isfinite(points) ? points : 0.0;
  r.discountAmount = rewardNumber(r.discountText);
  r.record = QString::fromUtf8(json::dump(json));
  return r;
}

Json rewardDocument(const RewardRecord &reward) {
  if (reward.record.isEmpty()) return Json();
  std::optional<Json> parsed = json::parse(reward.record.toUtf8());
  return parsed ? std::move(*parsed) : Json();
}

CustomerGroupRecord readGroup(const Json &json) {
  if (!json.is_object()) throw RecordReadError("customer group: a map is required");
  CustomerGroupRecord g;
  record::readFields(g, kGroupFields, json);
  const Json &percent = json::at(json, "discountPercent");
  if (percent.is_number()) g.discountPercent = percent.get<double>();
  return g;
}

OrderHistoryModel readOrderRow(const Json &invoice) {
  OrderHistoryModel m;
  const Json &name = json::at(invoice, "name");
  m.name = name.is_string() ? json::toQ(name.get<std::string>()) : QStringLiteral("-");
  const Json &creation = json::at(invoice, "creation");
  const auto when = creation.is_string() ? record::parseIso(json::toQ(creation.get<std::string>())) : std::nullopt;
  m.date = when ? QLocale::c().toString(*when, QStringLiteral("MMM dd, yyyy | HH:mm:ss")) : QStringLiteral("-");
  const Json &qty = json::at(invoice, "total_qty");
  m.items = qty.is_null()                          ? QStringLiteral("0")
            : (qty.is_number() || qty.is_string()) ? money::quantityText(json::text(qty))
                                                   : QStringLiteral("-");
  const Json &total = json::at(invoice, "grand_total");
  if (total.is_null()) {
    m.total = QStringLiteral("$0.00");
  } else {
    double amount = std::nan("");
    try {
      if (total.is_number() || total.is_string()) amount = money::convertToDouble(total);
    } catch (const money::NotANumber &) {
    }
    m.total = std::isfinite(amount) ? QStringLiteral("$") + money::round2DisplayFixed(amount) : QStringLiteral("-");
  }
  return m;
}

void skippedSearchRow(const Json &row, qsizetype position, const char *why) {
  logSkippedCustomerRow("customer search", row, position, why);
}

void skippedPageRow(const Json &row, qsizetype position, const char *why) {
  logSkippedCustomerRow("customer page", row, position, why);
}

} // namespace customer_records
