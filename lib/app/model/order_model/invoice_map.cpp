/*
 * Builds the invoice map of a finished sale from the checkout's sources. The warehouse is checked
 * first. Then the tender lines become payment entries and the cart's lines become item entries
 * with a summed quantity. The redeemed amount is gathered last, and the top-level keys are written
 * in one fixed sequence. Payment amounts come from sale::paidPerLine, which takes the change off
 * the cash line so they stay whole cents. Quantity and discount sums go through money::Decimal so
 * written decimals add exactly, falling back to double addition when they cannot.
 */
#include "app/model/order_model/invoice_map.h"
#include "core/json.h"

#include "app/model/payment_model/payment_mode_records.h"
#include "core/clock.h"
#include "core/common_method.h"
#include "core/money.h"
#include "core/sale/tender/tender_math.h"

#include <stdexcept>

namespace {

// Returns a copy of the key's value, or null when obj is not a map or lacks the key, so every
// caller treats a missing key and a non-map cart alike.
Json value(const Json &obj, const char *key) {
  if (!obj.is_object()) return Json();
  auto it = obj.find(key);
  return it == obj.end() ? Json() : *it;
}

// An explicit null counts as absent: both {"customer": null} and a missing "customer" give the
// fallback.
Json orDefault(const Json &obj, const char *key, Json fallback) {
  Json v = value(obj, key);
  return v.is_null() ? fallback : v;
}

// A money value as a decimal number (0.0 when absent or not a number).
double decimal(const Json &obj, const char *key) {
  // Only numbers and texts that read as finite numbers count: "12.5" gives 12.5, while "abc",
  // "inf" or true give 0.0.
  const Json v = value(obj, key);
  if (v.is_number()) return v.get<double>();
  if (v.is_string()) {
    bool ok = false;
    const double d = QString::fromStdString(v.get<std::string>()).toDouble(&ok);
    if (ok && std::isfinite(d)) return d;
  }
  return 0.0;
}

// a + b as the decimals they were written as, added exactly (0.1 + 0.2 is 0.3).
double exactSum(double a, double b) {
  // When either value cannot be made a decimal or the sum leaves money's range, the plain double
  // sum is returned instead.
  try {
    const std::optional<money::Decimal> x = money::decimalOf(a), y = money::decimalOf(b);
    if (x && y) return money::toDouble(money::add(*x, *y));
  } catch (const money::OutOfRange &) {
  }
  return a + b;
}

// Same order as AmountReceived::counts, largest bill first; invoicePaymentLine pairs keys and
// counts by index.
const char *const kCountKeys[11] = {"cash_100_bill_count", "cash_50_bill_count", "cash_20_bill_count",
                                    "cash_10_bill_count",  "cash_5_bill_count",  "cash_2_bill_count",
                                    "cash_1_bill_count",   "cash_25_cent_count", "cash_10_cent_count",
                                    "cash_5_cent_count",   "cash_1_cent_count"};

// Each source key is copied as it stands, null when absent; "amount" and "net_amount" both take
// the line's amount_with_invoice_discount.
Json itemMap(const Json &line, const QString &warehouseName) {
  Json m = Json::object();
  m["warehouse"] = warehouseName.toStdString();
  m["cost_center"] = "Main - Q";
  m["qty"] = value(line, "qty");
  m["name"] = value(line, "name");
  m["item_name"] = value(line, "name");
  // The line's category, so that every receipt printed from the invoice shows it.
  m["item_group"] = value(line, "item_group");
  m["item_scanned"] = false;
  m["item_code"] = value(line, "item_code");
  m["image"] = value(line, "image");
  m["amount"] = value(line, "amount_with_invoice_discount");
  m["catalog_sku"] = value(line, "catalog_sku");
  m["base_amount"] = value(line, "base_amount");
  m["price_list_rate"] = value(line, "price_list_rate");
  m["base_price_list_rate"] = value(line, "base_price_list_rate");
  m["net_amount"] = value(line, "amount_with_invoice_discount");
  m["batch_no"] = value(line, "batch_no");
  const Json product = value(line, "product_discount_amount");
  const Json invoice = value(line, "invoice_discount_amount");
  const double pd = product.is_number() ? product.get<double>() : 0.0;
  const double id = invoice.is_number() ? invoice.get<double>() : 0.0;
  // Two integers (or an integer product discount and no invoice discount) add as integers, so 3
  // and 2 give 5, not 5.0. With neither discount given the sum is 0. Otherwise they add as
  // decimals, a non-number part counting as 0, so 1.1 and 2.2 give 3.3.
  if (product.is_number_integer() && (invoice.is_null() || invoice.is_number_integer()))
    m["discount_amount"] = product.get<qint64>() + (invoice.is_null() ? 0 : invoice.get<qint64>());
  else if (product.is_null() && invoice.is_null())
    m["discount_amount"] = 0;
  else
    m["discount_amount"] = exactSum(pd, id);
  // The two parts are kept as they came, beside their sum.
  m["product_discount_amount"] = product;
  m["invoice_discount_amount"] = invoice;
  m["discount_percentage"] = value(line, "discount_percentage");
  m["upc"] = value(line, "upc");
  return m;
}

Json taxMap(const Json &tax) {
  Json m = Json::object();
  // Takes the snake_case key when the tax has it, even with a null value, and the camelCase one
  // only otherwise.
  m["account_head"] = tax.contains("account_head") ? value(tax, "account_head") : value(tax, "accountHead");
  m["rate"] = value(tax, "rate");
  m["charge_type"] = tax.contains("charge_type") ? value(tax, "charge_type") : value(tax, "chargeType");
  m["description"] = value(tax, "description");
  // The amount the sale charged for this tax: the books take it as it is.
  if (tax.contains("tax_amount")) m["tax_amount"] = value(tax, "tax_amount");
  return m;
}

} // namespace

// The amount goes into both "amount" and "base_amount"; the eleven counts follow kCountKeys.
Json invoicePaymentLine(const Json &modeName, const Json &modeId, double amount, const std::array<double, 11> &counts) {
  Json p = Json::object();
  p["mode_of_payment"] = modeName;
  p["mode_of_payment_id"] = modeId;
  p["account"] = "Cash - Q";
  p["doctype"] = "Sales Invoice Payment";
  p["name"] = "new-sales-invoice-payment";
  p["amount"] = amount;
  p["base_amount"] = amount;
  for (int i = 0; i < 11; ++i) p[kCountKeys[i]] = counts[size_t(i)];
  return p;
}

// Case-insensitive whole-name match: "Cash" and "CASH" match, "Cash Card" does not.
bool isCashLine(const AmountReceived &line) { return line.name().toLower() == QLatin1String("cash"); }

Json buildInvoiceMap(const InvoiceMapSources &s, bool *containsDeliveryReceipt) {
  const Json &cart = s.cart;
  const Json warehouse = s.warehouse;
  const Json appliedReward = s.appliedReward;
  // Checked before anything is built, so a failing build returns no partial map.
  if (!warehouse.is_object() || !warehouse.contains("name"))
    throw std::runtime_error("no saved warehouse");
  // An invoice belongs to the store it was sold in: one without a store id is not made.
  const Json &storeId = value(warehouse, "id");
  // The id must be a non-empty text other than the word "null"; a numeric id is refused too.
  if (!storeId.is_string() || storeId.get<std::string>().empty() || storeId.get<std::string>() == "null")
    throw std::runtime_error("the saved warehouse has no id");
  const QString warehouseName = json::str(warehouse, "name");
  const QMap<QString, QString> dates = CommonMethod::dateFormatsAt(s.now);

  bool delivery = false;
  Json payments = Json::array();
  // What each line paid: the change comes off the cash line; the lines are whole cents, so is every payment.
  QList<sale::TenderLine> tender;
  // Every line goes in, including those of zero or negative cents, so paid[i] lines up with
  // s.lines[i].
  for (const AmountReceived &line : s.lines) tender.append({line.cents, isCashLine(line)});
  const QList<sale::Cents> paid = sale::paidPerLine(tender, s.changeCents);
  for (qsizetype i = 0; i < s.lines.size(); ++i) {
    const AmountReceived &line = s.lines[i];
    // Lines that took nothing make no payment entry and are not checked for the delivery word.
    if (!(line.cents > 0)) continue;
    const double amount = money::fromCents(paid[i]);
    if (line.name().toLower().contains(QLatin1String("dutchi"))) delivery = true;
    // The mode's name and id as the back office listed them, of whatever kind.
    const Json mode = payment_mode_records::write(line.modeOfPayment);
    payments.push_back(invoicePaymentLine(value(mode, "name"), value(mode, "id"), amount, line.counts));
  }
  // Reported through the pointer only when one is given; the map also carries it as
  // "containsDeliveryReceipt".
  if (containsDeliveryReceipt) *containsDeliveryReceipt = delivery;

  const Json lines = value(cart, "items");
  Json items = Json::array();
  // The quantities added as the decimals they were written as (0.1 + 0.2 is 0.3).
  double totalQty = 0;
  money::Decimal exactQty;
  // exact drops to false once any quantity cannot be made a decimal or the sum overflows; the
  // double sum then stands. wholeQty stays true only while every numeric qty is a JSON integer. A
  // non-number qty adds nothing, but its line still becomes an item.
  bool exact = true;
  bool wholeQty = true;
  if (lines.is_array())
    for (const Json &line : lines) {
      items.push_back(itemMap(line, warehouseName));
      const Json q = value(line, "qty");
      if (q.is_number()) {
        totalQty += q.get<double>();
        if (!q.is_number_integer()) wholeQty = false;
        try {
          const std::optional<money::Decimal> d = money::decimalOf(q.get<double>());
          if (d) exactQty = money::add(exactQty, *d);
          else exact = false;
        } catch (const money::OutOfRange &) {
          exact = false;
        }
      }
    }
  if (exact) totalQty = money::toDouble(exactQty);

  Json redeem;
  // Only with a customer: the cents of every line named exactly "Redeem Points" (case counts),
  // summed, or integer 0 when there is none. Without a customer the key is null.
  if (s.hasCustomer) {
    bool any = false;
    sale::Cents sum = 0;
    for (const AmountReceived &line : s.lines)
      if (line.name() == QLatin1String("Redeem Points")) {
        any = true;
        sum = sale::addCents(sum, line.cents);
      }
    redeem = any ? Json(money::fromCents(sum)) : Json(0);
  }

  Json m = Json::object();
  m["docstatus"] = 1;
  // The order number is sent only when the status update is not skipped, and skipping is the
  // default.
  m["orderNumber"] = s.skipOrderStatusUpdate ? std::string() : s.orderNumber.toStdString();
  m["retryOrder"] = false;
  m["temp_order_id"] = "";
  m["is_return"] = 0;
  m["update_billed_amount_in_sales_order"] = 0;
  m["company"] = value(cart, "company");
  m["posting_date"] = dates.value(QStringLiteral("iso_date")).toStdString();
  m["set_posting_time"] = 1;
  m["update_stock"] = 1;
  m["selling_price_list"] = value(cart, "selling_price_list");
  m["apply_discount_on"] = value(cart, "apply_discount_on");
  m["additional_discount_percentage"] = orDefault(cart, "additional_discount_percentage", 0);
  m["discount_amount"] = decimal(cart, "discount_amount");
  m["discountNotes"] = orDefault(cart, "discountNotes", "");
  m["set_warehouse"] = warehouseName.toStdString();
  m["warehouse_id"] = value(warehouse, "id");
  m["pos_profile"] = s.posProfile ? Json(s.posProfile->toStdString()) : Json();
  // The paid amount is the cart's grand total, not the sum of the payment entries.
  m["paid_amount"] = decimal(cart, "grand_total");
  m["base_total"] = decimal(cart, "base_total");
  m["grand_total"] = decimal(cart, "grand_total");
  m["reward_redeem_id"] = appliedReward.is_object() ? value(appliedReward, "id") : Json();
  m["reward_redeem_points"] = appliedReward.is_object() ? value(appliedReward, "item_value") : Json();
  m["reward_redeem_amount"] = redeem;
  m["containsDeliveryReceipt"] = delivery;
  m["items"] = items;
  // Quantities 1 and 2 give integer 3; 1 and 0.5 give 1.5; a single 1.0 written as a float stays
  // 1.0.
  m["total_qty"] = wholeQty ? Json(qint64(totalQty)) : Json(totalQty);
  m["payments"] = payments;
  m["customer"] = orDefault(cart, "customer", "");
  m["customer_name"] = orDefault(cart, "customer_name", "guest");
  // The due date comes from s.now in local time, while posting date and time come from
  // CommonMethod::dateFormatsAt.
  m["due_date"] = s.now.toLocalTime().toString(QStringLiteral("yyyy-MM-dd")).toStdString();
  m["posting_time"] = dates.value(QStringLiteral("time")).toStdString();
  m["deviceId"] = s.deviceId.toStdString();
  m["taxes_and_charges"] = "CANADA AND ONTORIO 5% AND 8% - Q";
  m["base_total_taxes_and_charges"] = orDefault(cart, "base_total_taxes_and_charges", 0);
  m["total_taxes_and_charges"] = orDefault(cart, "total_taxes_and_charges", 0);
  const Json taxes = value(cart, "taxes");
  // A "taxes" that is not a list becomes null. Every entry of a list is mapped, and a non-map
  // entry yields null fields.
  if (taxes.is_array()) {
    Json t = Json::array();
    for (const Json &tax : taxes) t.push_back(taxMap(tax));
    m["taxes"] = t;
  } else {
    m["taxes"] = nullptr;
  }
  return m;
}

// Same map and same exceptions as buildInvoiceMap.
KeptValue buildInvoiceDocument(const InvoiceMapSources &s, bool *containsDeliveryReceipt) {
  return KeptValue(buildInvoiceMap(s, containsDeliveryReceipt));
}
