#include "app/controller/refund_controller/refund_controller.h"

#include "core/common_method.h"
#include "core/json.h"
#include "core/money.h"
#include "utils/repository/card_flow_replies.h"
#include "utils/repository/network_repository.h"

#include <QLoggingCategory>
#include <QPointer>
#include <algorithm>
#include <cmath>

Q_LOGGING_CATEGORY(lcRefund, "pos.refund", QtInfoMsg)

namespace {

const Json &refundNullJson() {
  static const Json n;
  return n;
}

// A number of the invoice, whole or fractional, or a numeric text; raises when it is absent or not one.
double refundRequiredNumber(const Json &entry, const char *key) {
  const Json &v = json::at(entry, key);
  if (v.is_null()) throw RefundReadError(std::string("a line has no \"") + key + "\"");
  double d = 0.0;
  try {
    d = money::convertToDouble(v);
  } catch (const money::NotANumber &) {
    d = NAN;
  }
  if (!std::isfinite(d)) throw RefundReadError(std::string("a line's \"") + key + "\" is not a number");
  return d;
}

QString refundRequiredText(const Json &entry, const char *key) {
  const Json &v = json::at(entry, key);
  if (v.is_null()) throw RefundReadError(std::string("a line has no \"") + key + "\"");
  return json::text(v);
}

// The whole number of a JSON number: any fraction cut off toward zero.
qint64 refundWhole(double v) { return qint64(std::trunc(v)); }

RefundItem refundRefundItemOf(const Json &entry) {
  RefundItem item;
  const double qty = refundRequiredNumber(entry, "qty");
  const double refunded = refundRequiredNumber(entry, "refunded_item_qty");
  item.itemCode = refundRequiredText(entry, "item_code");
  item.name = refundRequiredText(entry, "name");
  const double amount = refundRequiredNumber(entry, "amount");
  item.soldQty = refundWhole(qty);
  item.refundedQty = refundWhole(refunded);
  item.amount = money::round2(amount);
  item.unitAmount = money::fromCents(sale::unitAmount(money::toCents(amount), item.soldQty));
  item.maxQty = item.soldQty - item.refundedQty;
  item.qty = item.maxQty;
  item.isSelected = false;
  return item;
}

void refundToast(const QString &message, const QString &title) {
  CommonMethod::showToastUsingDefaultSystem(nullptr, message, title, QStringLiteral("error"));
}

} // namespace

sale::RefundLine RefundItem::coreLine() const {
  return sale::RefundLine{money::toCents(amount), soldQty, refundedQty, isSelected ? qty : 0};
}

RefundController::RefundController(QObject *parent) : QObject(parent) {}

RefundController::~RefundController() = default;

const Json &RefundController::invoiceMap() const { return m_invoice ? *m_invoice : refundNullJson(); }

const Json &RefundController::customer() const { return m_customer ? *m_customer : refundNullJson(); }

QCoro::Task<bool> RefundController::loadInvoiceDetails(QObject *context, QString invoiceName) {
  if (invoiceName.isEmpty()) co_return false;
  const quint64 generation = ++m_generation;
  QPointer<RefundController> self(this);
  try {
    // Tasks are made in statements of their own: GCC 12 destroys by-value arguments made inside a co_await
    // expression twice.
    QCoro::Task<Json> fetching = NetworkRepository::getSalesInvoiceDetails(context, invoiceName);
    const Json reply = co_await std::move(fetching);
    if (!self) co_return false;
    if (generation != m_generation) co_return false;
    const Reply<InvoiceDetails> details = card_flow_replies::readInvoiceDetails(reply);
    if (!details) throw RefundReadError("the invoice could not be fetched");
    applyInvoice(*details);
    co_return true;
  } catch (const std::exception &e) {
    qCWarning(lcRefund).noquote() << "Error in loading the invoice to refund: " + QString::fromUtf8(e.what());
    co_return false;
  }
}

void RefundController::applyInvoice(const InvoiceDetails &details) {
  const Json &data = details.invoice;
  const Json &items = json::at(data, "items");
  // Every line is read before anything changes, so a line that cannot be read leaves the last load whole.
  QList<RefundItem> lines;
  if (items.is_array())
    for (const Json &entry : items) lines.append(refundRefundItemOf(entry));
  // The record too: a value of the wrong kind fails the load before anything changes.
  const InvoiceDetailModel detail = InvoiceDetailModel::fromJson(data);
  m_invoice = std::make_shared<Json>(data);
  invoiceDetail = detail;
  m_customer = details.customer.is_object() ? std::make_shared<Json>(details.customer) : nullptr;
  initRefundItems();
  readInvoiceParts();
}

void RefundController::initRefundItems() {
  QList<RefundItem> lines;
  const Json &items = json::at(invoiceMap(), "items");
  if (items.is_array())
    for (const Json &entry : items) lines.append(refundRefundItemOf(entry));
  refundItems = lines;
  subTotal = 0.0;
  refundTotal = 0.0;
  taxShare = 0.0;
  depositShare = 0.0;
  discountShare = 0.0;
  rewardShare = 0.0;
  m_figures = sale::RefundFigures{};
  qCInfo(lcRefund) << "init refund item completed";
}

std::optional<RefundItem> RefundController::findRefundItem(const QString &itemCode) const {
  for (const RefundItem &item : refundItems.value())
    if (item.itemCode == itemCode) return item;
  return std::nullopt;
}

void RefundController::updateRefundDetails(const QString &itemCode, qint64 qty, bool selected) {
  QList<RefundItem> lines = refundItems.value();
  for (RefundItem &item : lines) {
    if (item.itemCode != itemCode) continue;
    if (qty <= 0) {
      refundToast(QStringLiteral("Qty must be greater than 0"), QStringLiteral("Error"));
    } else if (qty <= item.maxQty) {
      item.qty = qty;
      item.isSelected = selected;
    } else {
      refundToast(QStringLiteral("Qty must be less or equal to ") + QString::number(item.maxQty), QStringLiteral("Error"));
    }
  }
  refundItems.update([&lines](QList<RefundItem> &v) { v = std::move(lines); });
  computeTotals();
}

QList<RefundItem> RefundController::selectedItems() const {
  QList<RefundItem> out;
  for (const RefundItem &item : refundItems.value())
    if (item.isSelected) out.append(item);
  return out;
}

sale::RefundInvoice RefundController::coreInvoice() const {
  sale::RefundInvoice inv;
  for (const RefundItem &item : refundItems.value()) inv.lines.append(item.coreLine());
  inv.cartDiscount = m_cartDiscount;
  inv.taxes = m_taxAmounts;
  inv.deposits = m_deposits;
  inv.grandTotal = m_grandTotal;
  return inv;
}

void RefundController::readInvoiceParts() {
  const Json &data = invoiceMap();
  const InvoiceDetailModel &d = invoiceDetail.value();
  auto cents = [&data](const char *key) -> std::optional<sale::Cents> {
    const Json &v = json::at(data, key);
    if (v.is_null()) return std::nullopt;
    double x = NAN;
    try {
      x = money::convertToDouble(v);
    } catch (const money::NotANumber &) {
    }
    if (!std::isfinite(x)) return std::nullopt;
    return money::toCents(x);
  };
  m_taxNames.clear();
  m_taxAmounts.clear();
  const QList<Taxes> rows = d.taxes.value_or(QList<Taxes>{});
  bool rowsCarryAmounts = !rows.isEmpty();
  for (const Taxes &t : rows) {
    m_taxNames.append(t.accountHead.value_or(t.description.value_or(QStringLiteral("Unknown tax"))));
    rowsCarryAmounts = rowsCarryAmounts && t.taxAmount.has_value();
  }
  if (rowsCarryAmounts) {
    for (const Taxes &t : rows) m_taxAmounts.append(money::toCents(*t.taxAmount));
  } else {
    // Rows posted without amounts (as this checkout posts them): the invoice's tax total, shared over the rows
    // by their rates.
    const sale::Cents total = cents("total_taxes_and_charges").value_or(0);
    if (rows.isEmpty()) {
      if (total != 0) {
        m_taxNames.append(QStringLiteral("Tax"));
        m_taxAmounts.append(total);
      }
    } else {
      QList<sale::Cents> rates;
      bool anyRate = false;
      for (const Taxes &t : rows) {
        // Rates in millionths of a percent.
        const qint64 r = qint64(std::llround(std::max(0.0, t.rate.value_or(0.0)) * 1e6));
        rates.append(r);
        anyRate = anyRate || r > 0;
      }
      if (!anyRate) rates = QList<sale::Cents>(rows.size(), 1);
      m_taxAmounts = sale::allocateCents(total, rates);
    }
  }
  m_deposits = d.all_deposits ? money::toCents(*d.all_deposits) : 0;
  m_grandTotal = d.grand_total ? std::optional<sale::Cents>(money::toCents(*d.grand_total)) : std::nullopt;
  // The line amounts hold the cart discount when they add up to the base total; when they add up to more,
  // the difference (at most the discount) is still to be shared over them.
  m_cartDiscount = 0;
  const std::optional<sale::Cents> discount = cents("discount_amount");
  const std::optional<sale::Cents> base = cents("base_total");
  if (discount && *discount > 0 && base) {
    sale::Cents lines = 0;
    for (const RefundItem &item : refundItems.value()) lines += money::toCents(item.amount);
    m_cartDiscount = std::clamp<sale::Cents>(lines - *base, 0, *discount);
  }
}

QList<double> RefundController::selectedLineRefunds() const {
  QList<double> out;
  const QList<RefundItem> &items = refundItems.value();
  for (int i = 0; i < items.size(); ++i)
    if (items[i].isSelected) out.append(money::fromCents(m_figures.lines.value(i, 0)));
  return out;
}

QList<RefundController::TaxShare> RefundController::taxShares() const {
  QList<TaxShare> out;
  for (int i = 0; i < m_taxNames.size(); ++i) out.append({m_taxNames[i], money::fromCents(m_figures.taxes.value(i, 0))});
  return out;
}

void RefundController::computeTotals() {
  m_figures = sale::refundFigures(coreInvoice());
  taxShare = money::fromCents(m_figures.taxTotal);
  depositShare = money::fromCents(m_figures.deposits);
  discountShare = money::fromCents(m_figures.discount);
  rewardShare = money::fromCents(m_figures.reward);
  subTotal = money::fromCents(m_figures.subTotal);
  refundTotal = money::fromCents(m_figures.total);
}
