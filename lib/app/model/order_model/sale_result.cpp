#include "app/model/order_model/sale_result.h"
#include "app/model/common/record_fields.h"
#include "core/json.h"
#include "core/shown_text.h"

namespace {
// What the map holds where a figure was expected, in words a cashier reads: a text is quoted (on one line, at
// most 24 characters of it), true or false named, any other value named by its kind.
QString heldInstead(const Json &v) {
  if (v.is_string()) {
    QString text = shown_text::neutralised(json::toQ(v.get_ref<const std::string &>()));
    if (text.size() > 24) text = text.left(23) + QChar(0x2026);
    return QStringLiteral("the text \"") + text + QLatin1Char('"');
  }
  if (v.is_number()) return QStringLiteral("the number ") + json::text(v) + QStringLiteral(", beyond any amount");
  if (v.is_boolean()) return v.get<bool>() ? QStringLiteral("the value true") : QStringLiteral("the value false");
  const std::string kind = record::describe(v);
  return QStringLiteral("a ") + QString::fromStdString(kind);
}

// The text at `key` as the page and the log show it (shown_text::neutralised, no blanks at its ends); empty when
// there is none or it shows nothing.
QString shownName(const Json &map, const char *key) {
  const QString text = json::str(map, key);
  return shown_text::isReadable(text) ? shown_text::neutralised(text).trimmed() : QString();
}

ResultFigure<qint64> resultCents(const Json &v, const char *key) {
  ResultFigure<qint64> out;
  try {
    out.value = record::readCents(v, key);
  } catch (const RecordReadError &) {
    out.held = heldInstead(v);
  }
  return out;
}

ResultFigure<double> resultNumber(const Json &v, const char *key) {
  ResultFigure<double> out;
  try {
    const Json n = record::readNumberFromText(v, key);
    if (n.is_number()) out.value = n.get<double>();
  } catch (const RecordReadError &) {
    out.held = heldInstead(v);
  }
  return out;
}
} // namespace

SaleResultInvoice SaleResultInvoice::fromJson(const Json &invoice) {
  SaleResultInvoice out;
  if (const QString name = shownName(invoice, "name"); !name.isEmpty()) out.name = name;
  out.grandTotal = resultCents(json::at(invoice, "grand_total"), "grand_total");
  const Json &items = json::at(invoice, "items");
  if (items.is_array())
    for (const Json &item : items) {
      QString name = shownName(item, "item_name");
      if (name.isEmpty()) name = shownName(item, "name");
      if (name.isEmpty()) name = shownName(item, "item_code");
      out.lines.append({name, resultNumber(json::at(item, "qty"), "qty"), resultCents(json::at(item, "amount"), "amount")});
    }
  const Json &payments = json::at(invoice, "payments");
  if (payments.is_array())
    for (const Json &p : payments) {
      QString mode = shownName(p, "mode_of_payment");
      if (mode.isEmpty()) mode = shownName(p, "modeOfPaymentId");
      if (mode.isEmpty()) mode = shownName(p, "mode_of_payment_id");
      out.payments.append({mode, resultCents(json::at(p, "amount"), "amount")});
    }
  out.document = json::dump(invoice);
  return out;
}

SaleResultInvoice SaleResultInvoice::fromKept(const KeptValue &invoice) { return fromJson(Json(invoice)); }
