#include "utils/printer_utils/receipt_invoice.h"

#include "app/model/common/record_fields.h"
#include "core/clock.h"
#include "core/json.h"
#include "core/money.h"
#include "core/shown_text.h"
#include "utils/local_storage/uploaded_invoice_names.h"

#include <QLocale>
#include <QLoggingCategory>

Q_LOGGING_CATEGORY(lcReceiptInvoice, "pos.receipt.print")

namespace {

using record::Field;
using record::Form;
using record::Nested;
using record::Rule;
using L = ProductItem;
using P = PaymentSchedule;
using D = TotalCartData;

// ISO 8601, or the offline store's "MMM dd, yyyy | HH:mm:ss" (local time, English months); none for anything
// else.
std::optional<QDateTime> receiptMomentOf(const Json &v) {
  if (!v.is_string()) return std::nullopt;
  const QString s = json::toQ(v.get_ref<const std::string &>()).trimmed();
  if (std::optional<QDateTime> iso = record::parseIso(s)) return iso;
  const QDateTime offline =
      QLocale(QLocale::English, QLocale::UnitedStates).toDateTime(s, QStringLiteral("MMM dd, yyyy | HH:mm:ss"));
  if (offline.isValid()) return offline;
  return std::nullopt;
}

// The invoice's "posting_date" ("yyyy-MM-dd") and "posting_time" ("H:mm:ss", a fraction of a second allowed) on
// the store's clock; none when either is missing or cannot be read.
std::optional<QDateTime> postingMomentOf(const Json &invoice) {
  const Json &date = json::at(invoice, "posting_date");
  const Json &time = json::at(invoice, "posting_time");
  if (!date.is_string() || !time.is_string()) return std::nullopt;
  const QDate day = QDate::fromString(json::toQ(date.get_ref<const std::string &>()).trimmed().left(10), Qt::ISODate);
  const QString clock = json::toQ(time.get_ref<const std::string &>()).trimmed().section(QLatin1Char('.'), 0, 0);
  QTime at = QTime::fromString(clock, QStringLiteral("H:mm:ss"));
  if (!at.isValid()) at = QTime::fromString(clock, QStringLiteral("H:mm"));
  if (!day.isValid() || !at.isValid()) return std::nullopt;
  const QDateTime moment(day, at, storeTimeZone());
  return moment.isValid() ? std::optional<QDateTime>(moment) : std::nullopt;
}

// A time of the invoice (receiptMomentOf); one it lacks or that cannot be read is none, or with `OrNow` the
// time of printing. Never refused.
template <class R, std::optional<QDateTime> R::*M, bool OrNow> constexpr Nested<R> receiptMoment() {
  return Nested<R>{[](R &r, const Json &v, const char *, Form) {
                     std::optional<QDateTime> t = receiptMomentOf(v);
                     if (OrNow && !t) t = Clock::instance()->now();
                     r.*M = t;
                   },
                   [](const R &r, Form) -> Json { return record::writeDateTime(r.*M); }};
}

// A mark of a return: true, or a number other than 0; anything else is no mark.
template <class R, bool R::*M> constexpr Nested<R> returnMark() {
  return Nested<R>{[](R &r, const Json &v, const char *, Form) {
                     r.*M = (v.is_boolean() && v.get<bool>()) || (v.is_number() && v.get<double>() != 0);
                   },
                   [](const R &r, Form) -> Json { return Json(r.*M); }};
}

// A flag of the invoice: true or false, an integer (not 0 is true), or the text "true" or "false"; anything
// else is false.
template <class R, bool R::*M> constexpr Nested<R> invoiceFlag() {
  return Nested<R>{[](R &r, const Json &v, const char *key, Form) { r.*M = json::boolean(Json{{key, v}}, key, false); },
                   [](const R &r, Form) -> Json { return Json(r.*M); }};
}

// A text the receipt prints: its text form, the empty text when absent or null.
template <class R> constexpr Field<R> printedText(const char *key, std::optional<QString> R::*member) {
  return Field<R>{key, Rule::TextForm, member, true, nullptr, false, ""};
}

// One line of the invoice.
const Field<L> kReceiptLineFields[] = {
    {"amount", Rule::ReadableReal, &L::amount},
    {"base_amount", Rule::ReadableReal, &L::base_amount},
    printedText<L>("batch_no", &L::batch_no),
    printedText<L>("catalog_sku", &L::catalog_sku),
    {"deposit", Rule::ReadableReal, &L::deposit},
    {"discount_amount", Rule::ReadableReal, &L::discount},
    printedText<L>("id", &L::id),
    {"item_group", Rule::TextForm, &L::item_group},
    printedText<L>("item_name", &L::item_name),
    {"price_list_rate", Rule::ReadableReal, &L::price_list_rate},
    {"qty", Rule::ReadableReal, &L::qty},
    printedText<L>("supplier_sku", &L::supplier_sku),
    {"volume", Rule::Any, &L::volume},
    {"base_price_list_rate", Rule::ReadableRealOrNone, &L::base_price_list_rate},
    {"rate", Rule::ReadableRealOrNone, &L::rate},
    // The checkout's lines split their discount: the line discount, and the share of the cart discount that
    // the line's amount is already after.
    {"product_discount_amount", Rule::ReadableRealOrNone, &L::product_discount_amount},
    {"invoice_discount_amount", Rule::ReadableRealOrNone, &L::invoice_discount_amount},
};
// An invoice without lines is its own line, under its own name.
const Field<L> kInvoiceAsLineName[] = {printedText<L>("name", &L::name)};

// One payment row; "amount" is both what the row paid and its amount.
const Field<P> kReceiptPaymentFields[] = {
    printedText<P>("name", &P::name),
    {"modified", Rule::Custom, receiptMoment<P, &P::modified, true>()},
    printedText<P>("modified_by", &P::modified_by),
    {"mode_of_payment", Rule::Any, &P::mode_of_payment},
    {"amount", Rule::ReadableReal, &P::payment_amount},
    {"base_amount", Rule::ReadableReal, &P::base_payment_amount},
    {"amount", Rule::ReadableReal, &P::amount},
    printedText<P>("type", &P::type),
    printedText<P>("account", &P::account),
    {"mode_of_payment_id", Rule::Any, &P::mode_of_payment_id},
    {"payment_transaction_card_type", Rule::Any, &P::payment_transaction_card_type},
    printedText<P>("payment_transaction_card_suffix", &P::payment_transaction_card_suffix),
    printedText<P>("payment_transaction_id", &P::payment_transaction_id),
    printedText<P>("payment_transaction_id_hash", &P::payment_transaction_id_hash),
    printedText<P>("payment_transaction_success", &P::payment_transaction_success),
    printedText<P>("payment_transaction_result", &P::payment_transaction_result),
    {"payment_transaction_time", Rule::Custom, receiptMoment<P, &P::payment_transaction_time, true>()},
    printedText<P>("payment_transaction_type", &P::payment_transaction_type),
};

ProductItem receiptLineOf(const Json &j, bool named) {
  if (!j.is_object()) throw RecordReadError("an invoice line is not a map");
  ProductItem line;
  record::readFields(line, kReceiptLineFields, j);
  if (named) record::readFields(line, kInvoiceAsLineName, j);
  if (!(line.base_amount > 0) && line.rate) line.base_amount = *line.rate; // a line that only carries its rate
  if (line.invoice_discount_amount) line.amount_with_invoice_discount = line.amount;
  return line;
}
ProductItem receiptLine(const Json &j) { return receiptLineOf(j, false); }
Json receiptLineDocument(const ProductItem &line) { return line.toJson(); }

// A payment row's time as the receipt prints it.
void setPaymentTime(PaymentSchedule &p, const QDateTime &at) {
  p.modified = at;
  p.modifiedText = QLocale(QLocale::English, QLocale::UnitedStates)
                       .toString(at.toTimeZone(storeTimeZone()), QStringLiteral("dd/MM/yy 'at' hh:mm AP"));
}

PaymentSchedule receiptPayment(const Json &j) {
  if (!j.is_object()) throw RecordReadError("an invoice payment is not a map");
  PaymentSchedule p;
  record::readFields(p, kReceiptPaymentFields, j);
  setPaymentTime(p, *p.modified);
  return p;
}
Json receiptPaymentDocument(const PaymentSchedule &p) { return p.toJson(); }

// The invoice's lines and payment rows first (a list that cannot be read refuses the invoice), then its
// header and totals.
const Field<D> kReceiptInvoiceFields[] = {
    {"items", Rule::Records, record::records<D, ProductItem, &D::items, receiptLine, receiptLineDocument>()},
    {"payments", Rule::Records,
     record::records<D, PaymentSchedule, &D::payment_schedule, receiptPayment, receiptPaymentDocument>()},
    printedText<D>("name", &D::name),
    printedText<D>("company", &D::company),
    printedText<D>("company_address", &D::company_address),
    printedText<D>("company_address_display", &D::company_address_display),
    {"base_total", Rule::ReadableReal, &D::base_total},
    {"containsDeliveryReceipt", Rule::Custom, invoiceFlag<D, &D::containsDeliveryReceipt>()},
    {"total_taxes_and_charges", Rule::ReadableReal, &D::total_taxes_and_charges},
    {"discount_amount", Rule::ReadableReal, &D::discount_amount},
    {"grand_total", Rule::ReadableReal, &D::grand_total},
    {"total_net_weight", Rule::ReadableReal, &D::total_net_weight},
    {"customer_name", Rule::TextForm, &D::customer_name},
    {"reward_redeem_amount", Rule::Any, &D::reward_redeem_amount},
};
// The deposits: "deposit", or a return invoice's "all_deposits".
const Field<D> kReceiptDepositFields[] = {{"deposit", Rule::ReadableReal, &D::deposit}};
const Field<D> kReturnDepositFields[] = {{"all_deposits", Rule::ReadableReal, &D::deposit}};

// When the invoice was made, and whether it is a return.
struct ReceiptMarks {
  std::optional<QDateTime> creation;
  QString creationText;
  std::optional<QDateTime> createdAt;
  bool isReturn = false;
  bool isRefund = false;
};
const Field<ReceiptMarks> kReceiptMarkFields[] = {
    {"creation", Rule::Custom, receiptMoment<ReceiptMarks, &ReceiptMarks::creation, false>()},
    {"creation", Rule::TextForm, &ReceiptMarks::creationText},
    {"createdAt", Rule::Custom, receiptMoment<ReceiptMarks, &ReceiptMarks::createdAt, false>()},
    {"is_return", Rule::Custom, returnMark<ReceiptMarks, &ReceiptMarks::isReturn>()},
    {"is_refund", Rule::Custom, returnMark<ReceiptMarks, &ReceiptMarks::isRefund>()},
};

} // namespace

TotalCartData mapInvoiceDataAsCartData(const Json &invoice) {
  if (!invoice.is_object()) throw RecordReadError("the invoice is not a map");
  qCInfo(lcReceiptInvoice) << "invoice line list kind:"
                           << (invoice.contains("items") ? json::at(invoice, "items").type_name() : "absent");
  TotalCartData cart;
  record::readFields(cart, kReceiptInvoiceFields, invoice);
  // Without its lines or payment rows, the invoice is the one line or the one row.
  if (!invoice.contains("items")) cart.items << receiptLineOf(invoice, true);
  if (!invoice.contains("payments")) cart.payment_schedule << receiptPayment(invoice);
  const bool returnDeposits = json::at(invoice, "deposit").is_null() && json::at(invoice, "all_deposits").is_number();
  record::readFields(cart, returnDeposits ? kReturnDepositFields : kReceiptDepositFields, invoice);
  for (std::optional<double> *figure : {&cart.deposit, &cart.base_total, &cart.total_taxes_and_charges,
                                        &cart.discount_amount, &cart.grand_total})
    *figure = money::round2(figure->value_or(0.0));
  cart.total_net_weight = money::round2(cart.total_net_weight);
  if (cart.reward_redeem_amount.isNull()) cart.reward_redeem_amount = KeptNumber(Json(""));

  ReceiptMarks marks;
  record::readFields(marks, kReceiptMarkFields, invoice);
  // When the sale was made: its posting date and time, taken on the store's clock when it was tendered. A sale
  // kept on this terminal and uploaded later carries them from the sale, while the back office's "creation" is
  // the upload's time. Without them: a kept invoice's creation is a local text and its "createdAt" the instant
  // in UTC.
  const std::optional<QDateTime> posted = postingMomentOf(invoice);
  // The payments were taken at the tender, the posting time: a payment row's own record time is also the
  // upload's time for a sale kept here.
  if (posted)
    for (PaymentSchedule &p : cart.payment_schedule) setPaymentTime(p, *posted);
  cart.creation = posted ? posted
                  : marks.creation && marks.creationText.contains(QLatin1Char('|')) && marks.createdAt ? marks.createdAt
                  : marks.creation  ? marks.creation
                  : marks.createdAt ? marks.createdAt
                                    : std::optional<QDateTime>(Clock::instance()->now());
  // A return invoice (a refund) prints as one: marked as a return, or paying back (a negative total).
  if (marks.isReturn || marks.isRefund || (cart.grand_total && *cart.grand_total < 0))
    cart.status = QStringLiteral("Return");
  // The refund names the invoice it refunds.
  if (const Json &against = json::at(invoice, "return_against"); against.is_string() && !against.get<std::string>().empty())
    cart.returnAgainst = json::text(against);
  qCInfo(lcReceiptInvoice).noquote() << "invoice pdf data name is " + shown_text::logged(cart.name.value_or(QString()));
  return cart;
}

ReceiptInvoice::ReceiptInvoice(Json invoice) : m_invoice(std::make_shared<const Json>(std::move(invoice))) {}

ReceiptInvoice::ReceiptInvoice(const KeptValue &invoice) : m_invoice(std::make_shared<const Json>(Json(invoice))) {}

ReceiptInvoice ReceiptInvoice::fromDocument(const QByteArray &document) {
  return ReceiptInvoice(json::parse(document).value_or(Json()));
}

TotalCartData ReceiptInvoice::cartData() const {
  TotalCartData cart = mapInvoiceDataAsCartData(*m_invoice);
  // A kept invoice uploaded since prints under the back office's name.
  if (const std::optional<QString> uploaded = uploaded_invoices::backOfficeName(*m_invoice)) cart.name = *uploaded;
  return cart;
}
