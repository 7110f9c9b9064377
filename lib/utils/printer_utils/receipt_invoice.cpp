#include "utils/printer_utils/receipt_invoice.h"

#include "app/model/cart_model/cart_fields.h"
#include "core/clock.h"
#include "core/json.h"
#include "core/money.h"
#include "utils/local_storage/uploaded_invoice_names.h"

#include <QLocale>
#include <QLoggingCategory>
#include <stdexcept>

Q_LOGGING_CATEGORY(lcReceiptInvoice, "pos.receipt.print")

namespace {

// A number of the invoice map: 0 when absent or null; a number text is read; anything else fails the mapping.
double receiptNumber(const Json &obj, const char *key) {
  const Json &v = json::at(obj, key);
  if (v.is_null()) return 0.0;
  if (v.is_number()) return v.get<double>();
  if (v.is_string()) {
    bool ok = false;
    const double d = json::toQ(v.get<std::string>()).trimmed().toDouble(&ok);
    if (ok) return d;
    throw std::invalid_argument(std::string("not a number under \"") + key + "\"");
  }
  throw std::invalid_argument(std::string("a number is expected under \"") + key + "\"");
}

double receiptTwoDecimals(const Json &obj, const char *key) { return money::round2(receiptNumber(obj, key)); }

std::optional<QString> receiptOptionalText(const Json &obj, const char *key) {
  const Json &v = json::at(obj, key);
  if (v.is_null()) return std::nullopt;
  return json::text(v);
}

QString receiptText(const Json &obj, const char *key) { return json::str(obj, key); }

// ISO 8601, or the offline store's "MMM dd, yyyy | HH:mm:ss" (local time, English months).
std::optional<QDateTime> receiptMoment(const Json &obj, const char *key) {
  const Json &v = json::at(obj, key);
  if (!v.is_string()) return std::nullopt;
  const QString s = json::toQ(v.get<std::string>()).trimmed();
  if (std::optional<QDateTime> iso = cart_fields::parseIso(s)) return iso;
  const QDateTime offline =
      QLocale(QLocale::English, QLocale::UnitedStates).toDateTime(s, QStringLiteral("MMM dd, yyyy | HH:mm:ss"));
  if (offline.isValid()) return offline;
  return std::nullopt;
}

QDateTime receiptMomentOrNow(const Json &obj, const char *key) {
  return receiptMoment(obj, key).value_or(Clock::instance()->now());
}

std::optional<double> receiptOptionalNumber(const Json &obj, const char *key) {
  if (json::at(obj, key).is_null()) return std::nullopt;
  return receiptNumber(obj, key);
}

ProductItem receiptLineFrom(const Json &j, bool withName) {
  ProductItem line;
  line.amount = receiptNumber(j, "amount");
  line.base_amount = receiptNumber(j, "base_amount");
  line.batch_no = receiptText(j, "batch_no");
  line.catalog_sku = receiptText(j, "catalog_sku");
  line.deposit = receiptNumber(j, "deposit");
  line.discount = receiptNumber(j, "discount_amount");
  line.id = receiptText(j, "id");
  line.item_group = receiptOptionalText(j, "item_group");
  line.item_name = receiptText(j, "item_name");
  line.price_list_rate = receiptNumber(j, "price_list_rate");
  line.qty = receiptNumber(j, "qty");
  line.supplier_sku = receiptText(j, "supplier_sku");
  line.volume = KeptValue(json::at(j, "volume"));
  line.base_price_list_rate = receiptOptionalNumber(j, "base_price_list_rate");
  line.rate = receiptOptionalNumber(j, "rate");
  if (!(line.base_amount > 0) && line.rate) line.base_amount = *line.rate; // a line that only carries its rate
  // The checkout's lines split their discount: the line discount, and the share of the cart discount that the
  // line's amount is already after.
  line.product_discount_amount = receiptOptionalNumber(j, "product_discount_amount");
  line.invoice_discount_amount = receiptOptionalNumber(j, "invoice_discount_amount");
  if (line.invoice_discount_amount) line.amount_with_invoice_discount = line.amount;
  if (withName) line.name = receiptText(j, "name");
  return line;
}

PaymentSchedule receiptPaymentFrom(const Json &j) {
  PaymentSchedule p;
  p.name = receiptText(j, "name");
  p.modified = receiptMomentOrNow(j, "modified");
  p.modifiedText = QLocale(QLocale::English, QLocale::UnitedStates)
                       .toString(p.modified->toTimeZone(storeTimeZone()), QStringLiteral("dd/MM/yy 'at' hh:mm AP"));
  p.modified_by = receiptText(j, "modified_by");
  p.mode_of_payment = KeptValue(json::at(j, "mode_of_payment"));
  p.payment_amount = receiptNumber(j, "amount");
  p.base_payment_amount = receiptNumber(j, "base_amount");
  p.amount = receiptNumber(j, "amount");
  p.type = receiptText(j, "type");
  p.account = receiptText(j, "account");
  p.mode_of_payment_id = KeptValue(json::at(j, "mode_of_payment_id"));
  p.payment_transaction_card_type = KeptValue(json::at(j, "payment_transaction_card_type"));
  p.payment_transaction_card_suffix = receiptText(j, "payment_transaction_card_suffix");
  p.payment_transaction_id = receiptText(j, "payment_transaction_id");
  p.payment_transaction_id_hash = receiptText(j, "payment_transaction_id_hash");
  p.payment_transaction_success = receiptText(j, "payment_transaction_success");
  p.payment_transaction_result = receiptText(j, "payment_transaction_result");
  p.payment_transaction_time = receiptMomentOrNow(j, "payment_transaction_time");
  p.payment_transaction_type = receiptText(j, "payment_transaction_type");
  return p;
}

} // namespace

TotalCartData mapInvoiceDataAsCartData(const Json &invoice) {
  if (!invoice.is_object()) throw std::invalid_argument("the invoice is not a map");
  TotalCartData cart;
  const Json &items = json::at(invoice, "items");
  qCInfo(lcReceiptInvoice) << "invoice line list kind:" << (invoice.contains("items") ? items.type_name() : "absent");
  if (!invoice.contains("items")) {
    cart.items << receiptLineFrom(invoice, true);
  } else if (items.is_array()) {
    for (const Json &line : items) {
      if (!line.is_object()) throw std::invalid_argument("an invoice line is not a map");
      cart.items << receiptLineFrom(line, false);
    }
  } else if (!items.is_null()) {
    throw std::invalid_argument("\"items\" is not a list");
  }
  const Json &payments = json::at(invoice, "payments");
  if (!invoice.contains("payments")) {
    cart.payment_schedule << receiptPaymentFrom(invoice);
  } else if (payments.is_array()) {
    for (const Json &row : payments) {
      if (!row.is_object()) throw std::invalid_argument("an invoice payment is not a map");
      cart.payment_schedule << receiptPaymentFrom(row);
    }
  } else if (!payments.is_null()) {
    throw std::invalid_argument("\"payments\" is not a list");
  }
  // A return invoice's deposits come as "all_deposits".
  cart.deposit = receiptTwoDecimals(invoice, json::at(invoice, "deposit").is_null() && json::at(invoice, "all_deposits").is_number()
                                          ? "all_deposits"
                                          : "deposit");
  cart.name = receiptText(invoice, "name");
  // A kept invoice's creation is a local text; its "createdAt" is the instant in UTC.
  const std::optional<QDateTime> created = receiptMoment(invoice, "creation");
  const std::optional<QDateTime> createdAt = receiptMoment(invoice, "createdAt");
  cart.creation = created && json::str(invoice, "creation").contains(QLatin1Char('|')) && createdAt ? createdAt
                  : created                                                                           ? created
                                                                                                      : receiptMomentOrNow(invoice, "createdAt");
  cart.company = receiptText(invoice, "company");
  cart.company_address = receiptText(invoice, "company_address");
  cart.company_address_display = receiptText(invoice, "company_address_display");
  cart.base_total = receiptTwoDecimals(invoice, "base_total");
  cart.containsDeliveryReceipt = json::boolean(invoice, "containsDeliveryReceipt", false);
  cart.total_taxes_and_charges = receiptTwoDecimals(invoice, "total_taxes_and_charges");
  cart.discount_amount = receiptTwoDecimals(invoice, "discount_amount");
  cart.grand_total = receiptTwoDecimals(invoice, "grand_total");
  cart.total_net_weight = receiptTwoDecimals(invoice, "total_net_weight");
  cart.customer_name = receiptText(invoice, "customer_name");
  // A return invoice (a refund) prints as one: marked as a return, or paying back (a negative total).
  const auto flag = [&invoice](const char *key) {
    const Json &v = json::at(invoice, key);
    return (v.is_boolean() && v.get<bool>()) || (v.is_number() && v.get<double>() != 0);
  };
  if (flag("is_return") || flag("is_refund") || (cart.grand_total && *cart.grand_total < 0))
    cart.status = QStringLiteral("Return");
  const Json &reward = json::at(invoice, "reward_redeem_amount");
  cart.reward_redeem_amount = KeptNumber(reward.is_null() ? Json("") : reward);
  qCInfo(lcReceiptInvoice).noquote() << "invoice pdf data name is " + cart.name.value_or(QString());
  return cart;
}

ReceiptInvoice::ReceiptInvoice(Json invoice) : m_invoice(std::make_shared<const Json>(std::move(invoice))) {}

TotalCartData ReceiptInvoice::cartData() const {
  TotalCartData cart = mapInvoiceDataAsCartData(*m_invoice);
  // A kept invoice uploaded since prints under the back office's name.
  if (const std::optional<QString> uploaded = uploaded_invoices::backOfficeName(*m_invoice)) cart.name = *uploaded;
  return cart;
}
