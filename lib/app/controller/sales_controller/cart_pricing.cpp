#include "app/controller/sales_controller/cart_pricing.h"

#include "app/controller/offline_controller/offline_controller.h"
#include "app/model/customer/get_all_store_model.h"
#include "core/log.h"
#include "core/registry.h"
#include "utils/network_http/call_deadlines.h"
#include "utils/repository/sale_replies.h"

#include <QDebug>
#include <QPointer>
#include <QTimer>

namespace {

QString warehouseIdText() {
  const auto store = getSavedWareHouse();
  return store ? store->id.value_or(QString()) : QString();
}


// Suspends until no run is in flight; resumed from the event loop.
struct Settled {
  int inFlight;
  QList<std::coroutine_handle<>> &waiters;
  bool await_ready() const noexcept { return inFlight == 0; }
  void await_suspend(std::coroutine_handle<> h) { waiters.append(h); }
  void await_resume() const noexcept {}
};

} // namespace

QString CartPricing::taxNote() const {
  switch (taxState) {
  case TaxState::WorkedOutHere:
    return QStringLiteral("Tax worked out on this terminal");
  case TaxState::Failed:
    return QStringLiteral("Tax could not be worked out");
  case TaxState::BackOffice:
    break;
  }
  return QString();
}

QList<money::Decimal> CartPricing::taxAmounts() const {
  QList<money::Decimal> out;
  for (const sale::TaxRowInput &row : taxRows) out << row.amount;
  return out;
}

void CartPricing::clear(bool keepPromotions) {
  taxRows.clear();
  totalTax = 0.0;
  taxState = TaxState::BackOffice;
  promotionOfItem.clear();
  if (!keepPromotions) appliedPromotions.clear();
}

quint64 CartPricing::begin() {
  ++m_inFlight;
  m_deadline.setRemainingTime(call_deadlines::pricing);
  return ++m_latest;
}

std::optional<std::chrono::milliseconds> CartPricing::timeLeft() const {
  const qint64 left = m_deadline.remainingTime();
  if (left == 0) return std::nullopt;
  return std::chrono::milliseconds(left < 0 ? call_deadlines::pricing.count() : left);
}

void CartPricing::end() {
  --m_inFlight;
  if (m_inFlight > 0 || m_waiters.isEmpty()) return;
  const auto waiters = std::exchange(m_waiters, {});
  for (auto h : waiters) QTimer::singleShot(0, this, [h] { h.resume(); });
}

QCoro::Task<void> CartPricing::settled() {
  while (m_inFlight > 0) co_await Settled{m_inFlight, m_waiters};
}

QCoro::Task<bool> CartPricing::promote(QList<ProductItem> lines, quint64 run) {
  if (lines.isEmpty()) {
    qCDebug(lcSale).noquote() << "No items in the active cart.";
    co_return false;
  }
  QList<std::optional<QString>> codes;
  for (const auto &l : lines) codes.append(l.item_code);
  QPointer<CartPricing> self(this);
  // The newest run's time for the back office is over: the promotions count as not answered.
  const std::optional<std::chrono::milliseconds> left = timeLeft();
  Reply<CartPromotions> promotions = BackOfficeFailure{};
  if (left) promotions = co_await SaleRepository::promotions(codes, warehouseIdText(), *left);
  if (!self || run != m_latest) co_return false; // outdated: a newer run asks again
  if (!promotions) {
    if (promotions.failure().kind == BackOfficeFailure::Kind::Unreadable) co_return false; // the lines stay as they are
    qCDebug(lcSale).noquote() << "Error: API response is null.";
    appliedPromotions.clear();
    co_return false;
  }
  m_prices.clear();
  for (const CartPromotions::Price &p : promotions->prices) {
    // The promotion that priced each item: the entry's promotionId named by the applied promotions.
    promotionOfItem.insert(p.itemCode, p.promotionId ? promotions->namesById.value(*p.promotionId) : QString());
    m_prices.append({p.itemCode, p.price});
  }
  if (promotions->applied.isEmpty()) qCDebug(lcSale).noquote() << "No promotions applied.";
  appliedPromotions = promotions->applied;
  co_return !m_prices.isEmpty();
}

QList<ProductItem> CartPricing::withPromotions(QList<ProductItem> lines) const {
  for (const auto &[itemCode, price] : m_prices)
    for (auto &l : lines)
      // A price label's line keeps the label's price: the promotion priced the item's list price.
      if (l.itemCode() == itemCode && !l.isPriceLabel()) l.discountedSellingPrice = price;
  return lines;
}

QCoro::Task<bool> CartPricing::tax(QList<ProductItem> lines, QList<money::Cents> subTotals, quint64 run) {
  QList<TaxedLine> rows;
  for (int i = 0; i < lines.size(); ++i) rows.append({lines[i].item_code, subTotals.value(i)});
  const QString warehouseId = warehouseIdText();
  const OfflineController *offline = Get::tryFind<OfflineController>();
  const bool isOffline = offline && offline->isOfflineMode.value();
  QPointer<CartPricing> self(this);
  // Offline, or the run's time for the back office is over: straight to this terminal's tables.
  const std::optional<std::chrono::milliseconds> left = timeLeft();
  Reply<CartTaxRows> tax = BackOfficeFailure{};
  if (isOffline || left) {
    tax = co_await SaleRepository::tax(rows, warehouseId, isOffline, left.value_or(call_deadlines::pricing));
    if (!self || run != m_latest) co_return false;
  }
  bool workedOutHere = false;
  if (!tax && !isOffline) {
    // The back office did not work out the tax of these lines: the terminal's own tables do, never the tax
    // of an earlier cart.
    tax = co_await SaleRepository::tax(rows, warehouseId, true);
    if (!self || run != m_latest) co_return false;
    workedOutHere = tax.ok();
  }
  if (!tax) {
    taxRows.clear();
    totalTax = 0.0;
    taxState = TaxState::Failed;
    co_return false;
  }
  taxRows = tax->rows;
  money::Decimal sum;
  for (const auto &a : taxAmounts()) sum = money::add(sum, a);
  totalTax = money::toDouble(sum);
  taxState = workedOutHere ? TaxState::WorkedOutHere : TaxState::BackOffice;
  qCDebug(lcSale).noquote() << "Calculated Tax Amount: " << totalTax;
  co_return true;
}
