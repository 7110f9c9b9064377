#include "app/controller/sales_controller/cart_pricing.h"

#include "app/controller/offline_controller/offline_controller.h"
#include "app/model/cart_model/cart_lines.h"
#include "app/model/customer/get_all_store_model.h"
#include "core/log.h"
#include "core/registry.h"
#include "core/task.h"
#include "utils/network_http/call_deadlines.h"
#include "utils/repository/sale_repository.h"
#include "utils/repository/repository_calls.h"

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
    if (m_storeMissing) return repo::noStoreText(QStringLiteral("tax is worked out on this terminal"));
    return QStringLiteral("Tax worked out on this terminal");
  case TaxState::Failed:
    if (!taxMissingFor.isEmpty())
      return QStringLiteral("Tax for %1 could not be worked out on this terminal").arg(taxMissingFor.join(QStringLiteral(", ")));
    return QStringLiteral("Tax could not be worked out");
  case TaxState::BackOffice:
    break;
  }
  return QString();
}

QString CartPricing::promotionsNote() const {
  if (promotionsUnchecked && m_storeMissing)
    return repo::noStoreText(QStringLiteral("promotions are not checked, list prices are charged"));
  return promotionsUnchecked ? QStringLiteral("Promotions could not be checked: list prices are charged") : QString();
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
  taxMissingFor.clear();
  promotionOfItem.clear();
  if (!keepPromotions) appliedPromotions.clear();
  if (!keepPromotions) promotionsUnchecked = false;
}

void CartPricing::afterCheck(QCoro::Task<bool> check) {
  QPointer<CartPricing> self(this);
  startTask(
      [](QPointer<CartPricing> self, QCoro::Task<bool> check) -> QCoro::Task<void> {
        const bool answered = co_await std::move(check);
        if (self && answered) Q_EMIT self->answersAgain();
      }(self, std::move(check)),
      "pricing check");
}

quint64 CartPricing::begin() {
  m_deadline.setRemainingTime(call_deadlines::pricing);
  ++m_latest;
  if (++m_inFlight == 1) Q_EMIT pendingChanged();
  return m_latest;
}

std::optional<std::chrono::milliseconds> CartPricing::timeLeft() const {
  const qint64 left = m_deadline.remainingTime();
  if (left == 0) return std::nullopt;
  return std::chrono::milliseconds(left < 0 ? call_deadlines::pricing.count() : left);
}

void CartPricing::end() {
  if (--m_inFlight > 0) return;
  Q_EMIT pendingChanged();
  if (m_waiters.isEmpty()) return;
  const auto waiters = std::exchange(m_waiters, {});
  for (auto h : waiters) QTimer::singleShot(0, this, [h] { h.resume(); });
}

QCoro::Task<void> CartPricing::settled() {
  while (m_inFlight > 0) co_await Settled{m_inFlight, m_waiters};
}

QCoro::Task<bool> CartPricing::promote(QList<ProductItem> lines, quint64 run) {
  if (lines.isEmpty()) {
    qCDebug(lcSale).noquote() << "No items in the active cart.";
    promotionsUnchecked = false;
    co_return false;
  }
  // Without a store the back office is not asked (SaleRepository): the notes say which store is missing.
  m_storeMissing = !repo::namesStore(warehouseIdText());
  QList<std::optional<QString>> codes;
  for (const auto &l : lines) codes.append(l.item_code);
  QPointer<CartPricing> self(this);
  // The newest run's time for the back office is over, or the promotions call is silent (only a check asks it
  // then): the promotions count as not answered.
  const bool silent = SaleRepository::promotionsSilent();
  if (silent) afterCheck(SaleRepository::checkPromotions(codes, warehouseIdText()));
  const std::optional<std::chrono::milliseconds> left = silent ? std::nullopt : timeLeft();
  Reply<CartPromotions> promotions = BackOfficeFailure{};
  if (left) promotions = co_await SaleRepository::promotions(codes, warehouseIdText(), *left);
  if (!self || run != m_latest) co_return false; // outdated: a newer run asks again
  if (!promotions) {
    // No promotion is charged that the back office did not confirm for these lines: list prices, said.
    qCWarning(lcSale).noquote() << "Promotions could not be checked: list prices are charged";
    m_prices.clear();
    promotionOfItem.clear();
    appliedPromotions.clear();
    promotionsUnchecked = true;
    co_return false;
  }
  promotionsUnchecked = false;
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
    for (auto &l : lines) {
      // A price label's line keeps the label's price: the promotion priced the item's list price.
      if (l.itemCode() != itemCode || l.isPriceLabel()) continue;
      ProductItem priced = l;
      priced.discountedSellingPrice = price;
      std::optional<money::Decimal> promo;
      try {
        promo = cart_lines::promotionalPrice(priced);
      } catch (const sale::LineError &) {
        // Not a number a sale can hold: the totals run refuses it.
      }
      const std::optional<sale::CartLine> list = cart_lines::exactLine(l);
      if (promo && list && money::compare(*promo, list->listRate) > 0) {
        qCWarning(lcSale).noquote() << "Promotional price" << money::text(*promo) << "of" << itemCode
                                    << "is above its list price" << money::text(list->listRate)
                                    << ": the list price is charged";
        l.discountedSellingPrice = KeptNumber();
        continue;
      }
      l = priced;
    }
  return lines;
}

QList<ProductItem> CartPricing::withListPrices(QList<ProductItem> lines) {
  for (auto &l : lines)
    if (!l.isPriceLabel()) l.discountedSellingPrice = KeptNumber();
  return lines;
}

QCoro::Task<bool> CartPricing::tax(QList<ProductItem> lines, QList<money::Cents> subTotals, quint64 run) {
  QList<TaxedLine> rows;
  for (int i = 0; i < lines.size(); ++i) rows.append({lines[i].item_code, subTotals.value(i)});
  const QString warehouseId = warehouseIdText();
  m_storeMissing = !repo::namesStore(warehouseId);
  const OfflineController *offline = Get::tryFind<OfflineController>();
  const bool isOffline = offline && offline->isOfflineMode.value();
  QPointer<CartPricing> self(this);
  Reply<CartTaxRows> tax = BackOfficeFailure{};
  bool workedOutHere = false;
  if (!isOffline && SaleRepository::taxSilent()) {
    // The tax call is silent: this terminal's tables answer at once while a check asks the back office; when
    // they cannot work the tax out, the back office is asked as ever.
    afterCheck(SaleRepository::checkTax(rows, warehouseId));
    tax = co_await SaleRepository::tax(rows, warehouseId, true);
    if (!self || run != m_latest) co_return false;
    workedOutHere = tax && !tax->unreadable && tax->notWorkedOut.isEmpty();
    if (!workedOutHere) tax = BackOfficeFailure{};
  }
  // Offline, or the run's time for the back office is over: straight to this terminal's tables.
  const std::optional<std::chrono::milliseconds> left = timeLeft();
  if (!workedOutHere && (isOffline || left)) {
    tax = co_await SaleRepository::tax(rows, warehouseId, isOffline, left.value_or(call_deadlines::pricing));
    if (!self || run != m_latest) co_return false;
  }
  if (!tax && !isOffline) {
    // The back office did not work out the tax of these lines: the terminal's own tables do, never the tax
    // of an earlier cart.
    tax = co_await SaleRepository::tax(rows, warehouseId, true);
    if (!self || run != m_latest) co_return false;
    workedOutHere = tax.ok();
  }
  taxMissingFor.clear();
  if (tax && (isOffline || workedOutHere) && (tax->unreadable || !tax->notWorkedOut.isEmpty())) {
    // This terminal's tables do not know an item (or cannot be read): its tax is unknown, never $0.
    for (const ProductItem &l : lines) {
      const QString code = l.itemCode();
      if (!tax->unreadable && !tax->notWorkedOut.contains(code)) continue;
      const QString name = l.item_name.value_or(QString()).trimmed();
      const QString shown = name.isEmpty() ? code : name;
      if (!taxMissingFor.contains(shown)) taxMissingFor << shown;
    }
    if (taxMissingFor.isEmpty()) taxMissingFor << QStringLiteral("this sale");
    qCWarning(lcSale).noquote() << "Tax not worked out on this terminal for" << taxMissingFor.join(QStringLiteral(", "));
    taxRows.clear();
    totalTax = 0.0;
    taxState = TaxState::Failed;
    co_return false;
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
