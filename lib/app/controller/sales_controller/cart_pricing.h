#pragma once
// The back office's part of the cart's totals runs: the promotions that price the lines and the tax of the
// lines (this terminal's tables when the back office's tax call fails, never an earlier cart's tax), and the
// runs themselves. A run is counted from its start to its end; only the newest run's answers are kept, and
// `settled` lets the checkout wait until no run is pending.
#include "app/model/cart_model/product_item.h"
#include "app/model/kept_value.h"
#include "core/money.h"
#include "core/sale/cart/shown_figures.h"

#include <QCoro/QCoroTask>
#include <QDeadlineTimer>
#include <QHash>
#include <QList>
#include <QObject>
#include <QStringList>
#include <chrono>
#include <coroutine>
#include <optional>

class CartPricing : public QObject {
  Q_OBJECT
public:
  using QObject::QObject;

  // Where the tax of the current lines came from: the back office; this terminal's tables because the back
  // office's tax call failed ("Tax worked out on this terminal"); or nowhere (no tax could be worked out, or
  // this terminal's tables do not hold a line's item: the sale cannot be tendered, never taxed $0).
  enum class TaxState { BackOffice, WorkedOutHere, Failed };

  // What the runs found: the tax rows of the lines, their sum, where they came from, the applied promotions'
  // names and the promotion that priced each item code.
  QList<sale::TaxRowInput> taxRows;
  double totalTax = 0.0;
  TaxState taxState = TaxState::BackOffice;
  QStringList appliedPromotions;
  QHash<QString, QString> promotionOfItem;
  // The items whose tax this terminal could not work out (their names), when that is why the tax failed.
  QStringList taxMissingFor;
  // The last promotions call failed (no answer in time, a refusal, an unreadable reply): the lines are
  // charged their list prices, and the cart and the checkout say so.
  bool promotionsUnchecked = false;

  // The note the cart and the checkout show under the tax (empty when the back office worked it out). Without
  // a store the back office is not asked: this note and the promotions' one name the missing store
  // (repo::noStoreText).
  QString taxNote() const;
  // The note they show when the promotions could not be checked (else empty).
  QString promotionsNote() const;
  // Each tax row's exact amount, in order.
  QList<money::Decimal> taxAmounts() const;
  // No lines, no tax and no promotion (`keepPromotions`: the applied promotions' names stay).
  void clear(bool keepPromotions = false);

  // A new run, the newest; every run started ends with `end`. The back office has the pricing deadline
  // (call_deadlines.h) from the newest run's start to answer its promotions and tax; after that the lines keep
  // their list prices and this terminal's tables work out the tax, so a run never waits longer.
  quint64 begin();
  bool isLatest(quint64 run) const { return run == m_latest; }
  // The runs under way are outdated: none of them is the newest any more.
  void outdate() { ++m_latest; }
  void end();
  bool pending() const { return m_inFlight > 0; }
  // Completes when no run is pending.
  QCoro::Task<void> settled();

  // Asks the back office for the promotions of these lines. True when it priced some of them (see
  // `withPromotions`); an outdated run leaves the lines as they are; a failure sets `promotionsUnchecked`
  // (see `withListPrices`).
  QCoro::Task<bool> promote(QList<ProductItem> lines, quint64 run);
  // The lines with the promotional prices of the last answer (a price label's line keeps the label's price;
  // a promotional price above the line's list price is not charged: the list price is, and it is logged).
  QList<ProductItem> withPromotions(QList<ProductItem> lines) const;
  // The lines at their list prices: no promotional price stays from an earlier answer.
  static QList<ProductItem> withListPrices(QList<ProductItem> lines);
  // Asks for the tax of the lines, each at its amount after its share of the cart discount. False when the
  // run is outdated (nothing kept) or no tax could be worked out.
  QCoro::Task<bool> tax(QList<ProductItem> lines, QList<money::Cents> subTotals, quint64 run);

Q_SIGNALS:
  // A first run began while none was pending, or the last pending run ended.
  void pendingChanged();
  // A check of a silent pricing call got an answer: the back office works the totals out again.
  void answersAgain();

private:
  // Waits for a check of a silent call (SaleRepository) in the background; answersAgain() when it ended the
  // silence.
  void afterCheck(QCoro::Task<bool> check);
  // What is left of the newest run's time for the back office; std::nullopt when it is over.
  std::optional<std::chrono::milliseconds> timeLeft() const;

  QDeadlineTimer m_deadline;
  QList<std::pair<QString, KeptValue>> m_prices; // item code and promotional price (number or text) of the last answer
  quint64 m_latest = 0;
  int m_inFlight = 0;
  QList<std::coroutine_handle<>> m_waiters;
  bool m_storeMissing = false; // the last run had no store to ask the back office for: the notes say so
};
