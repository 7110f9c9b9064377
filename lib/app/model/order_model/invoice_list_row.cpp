#include "app/model/order_model/invoice_list_row.h"

#include "app/model/common/record_fields.h"
#include "core/json.h"
#include "core/money.h"

#include <cmath>

namespace {

using record::Field;
using record::Form;
using record::Nested;
using record::Rule;

// "discount_amount" to the cent with two decimals; 0.00 when it is not a number.
constexpr Nested<InvoiceListRow> kListRowDiscount{
    [](InvoiceListRow &r, const Json &v, const char *, Form) {
      const double amount = record::looseReal(Rule::LooseReal, v).value_or(0.0);
      r.discountAmount = money::round2DisplayFixed(std::isfinite(amount) ? amount : 0.0);
    },
    [](const InvoiceListRow &, Form) { return Json(); }};

// Never refuses: a value of another kind reads as its text form, false or 0.
const Field<InvoiceListRow> kListRowFields[] = {
    {"name", Rule::TextForm, &InvoiceListRow::name},
    {"customer_name", Rule::TextForm, &InvoiceListRow::customerName},
    {"formatted_date", Rule::TextForm, &InvoiceListRow::formattedDate},
    {"is_refund", Rule::LooseBoolean, &InvoiceListRow::isRefund},
    {.key = "total_qty", .rule = Rule::TextForm, .member = &InvoiceListRow::totalQty, .absent = "0"},
    {.key = "reward_redeem_amount", .rule = Rule::TextForm, .member = &InvoiceListRow::rewardRedeemAmount, .absent = "0"},
    {.key = "total_taxes_and_charges", .rule = Rule::TextForm, .member = &InvoiceListRow::totalTaxesAndCharges, .absent = "0"},
    {.key = "all_deposits", .rule = Rule::TextForm, .member = &InvoiceListRow::allDeposits, .absent = "0"},
    {.key = "grand_total", .rule = Rule::TextForm, .member = &InvoiceListRow::grandTotal, .absent = "0"},
    {"base_total", Rule::LooseReal, &InvoiceListRow::baseTotal},
    {"discount_amount", Rule::Custom, kListRowDiscount},
};

// An amount's text with two decimals when it is a number ("9.9" -> "9.90", "15" -> "15.00"); another text as it is.
QString twoDecimals(const QString &text) {
  const std::optional<money::Decimal> d = money::decimalOfText(text);
  if (!d) return text;
  try {
    return money::centsText(money::roundToCents(*d));
  } catch (const money::OutOfRange &) {
    return text;
  }
}

} // namespace

InvoiceListRow InvoiceListRow::fromJson(const Json &row) {
  InvoiceListRow r;
  record::readFields(r, kListRowFields, row);
  for (QString *amount : {&r.rewardRedeemAmount, &r.totalTaxesAndCharges, &r.allDeposits, &r.grandTotal})
    *amount = twoDecimals(*amount);
  // One form whoever wrote it: a sale of this checkout sends 1.0, the back office's own 1.
  r.totalQty = money::quantityText(r.totalQty);
  return r;
}

bool InvoiceListRow::readable(const Json &row) {
  if (!row.is_object()) return false;
  const auto name = row.find("name");
  if (name == row.end()) return false;
  if (name->is_string() ? name->get_ref<const std::string &>().empty() : !name->is_number()) return false;
  // The quantity and the grand total are what a row is read by; the other amounts show as written ("-" for a
  // deposit of an invoice kept on this terminal).
  for (const char *key : {"total_qty", "grand_total"}) {
    const auto v = row.find(key);
    if (v == row.end() || v->is_null()) continue;
    if (v->is_number()) {
      if (!std::isfinite(v->get<double>())) return false;
      continue;
    }
    if (!v->is_string()) return false;
    bool ok = false;
    const double d = QString::fromStdString(v->get<std::string>()).trimmed().toDouble(&ok);
    if (!ok || !std::isfinite(d)) return false;
  }
  return true;
}

InvoiceListRow::Listing InvoiceListRow::listingOf(const Json &rows) {
  Listing out;
  if (!rows.is_array()) return out;
  for (const Json &row : rows) {
    if (readable(row)) out.rows.append(fromJson(row));
    else ++out.unreadable;
  }
  return out;
}
