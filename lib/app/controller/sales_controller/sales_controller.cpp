/*
 * Keeps the sale in progress in step: the cart document (activeCartData, and storedCartData, which
 * shares it after a load), the live lines in activeCartItems, and the customer, discount and
 * reward state. Each change to the lines is written to the document, stored through CartRepository
 * and reloaded with getCartData, and ends by queueing refreshallAmounts. A totals run asks
 * CartPricing for promotions and then tax, and only a run that is still the latest writes totals
 * through applyTotals. Quantity buttons are guarded by m_busyLines and refusePaidCartChange, and
 * adds hold m_pendingAddWeight so the overweight check also counts units not yet in the lines.
 */
#include "app/controller/sales_controller/sales_controller.h"

#include "app/controller/order_controller/sale_words.h"
#include "app/controller/sales_controller/sales_dialogs.h"
#include "app/model/cart_model/cart_document.h"
#include "app/model/cart_model/cart_lines.h"
#include "app/model/customer/get_all_store_model.h"
#include "core/log.h"
#include "core/money.h"
#include "core/navigator.h"
#include "core/sale/cart/cart_weight.h"
#include "core/task.h"
#include "utils/local_storage/cart_session.h"
#include "utils/local_storage/sale_record.h"
#include "utils/repository/cart_repository.h"
#include "utils/repository/sale_repository.h"

#include <QDebug>
#include <QPointer>
#include <QScopeGuard>
#include <cmath>

namespace {

// Shows a toast when a Notifier instance exists; otherwise the title and message go only to the
// lcSale debug log.
void saleToast(const QString &message, const QString &title, const QString &kind) {
  if (Notifier *n = Notifier::instance()) n->showToast(message, title, kind);
  else qCDebug(lcSale).noquote() << title << ":" << message;
}

// A document with a number that is not finite cannot be written as JSON text: it was not stored, and the
// cashier is told under `title`.
void notStored(const QString &title) {
  saleToast(QStringLiteral("The cart holds an amount that is not a number; it was not saved."), title,
            QStringLiteral("error"));
}

// What a full line map is made from: the scanned items, the price set last, the cart now.
CartLineSources lineSources(const SalesController &sale) {
  return {sale.scannedItems.value(), sale.latestSetMrp, sale.activeCartData.value().data.get()};
}

} // namespace

// m_pricing is created with this controller as its QObject parent, so it lives exactly as long as
// the controller.
SalesController::SalesController(QObject *parent) : QObject(parent), m_pricing(new CartPricing(this)) {
  // The local cart store writes an empty document with this record's writer.
  CartRepository::useEmptyCartDocument();
  SaleRepository::useOfflineTaxEngine();
  // A sale in flight written or finished (the checkout, the Invoice page) may change what the cart says is paid.
  connect(SaleRecordSignals::instance(), &SaleRecordSignals::changed, this, &SalesController::changed);
  // Forwards the pricing object's pending state, so anything bound to totalsPending() hears when a
  // run begins or the last one ends.
  connect(m_pricing, &CartPricing::pendingChanged, this, &SalesController::totalsPendingChanged);
  // The back office answers a pricing call again: the terminal's stand-in totals give way to its own.
  connect(m_pricing, &CartPricing::answersAgain, this, [this] {
    // An empty cart has no totals to replace, so it gets no new run.
    if (!activeCartItems.value().isEmpty()) refreshallAmounts(QStringLiteral("the back office answers again"));
  });
}

bool SalesController::refusePaidCartChange() const {
  // paidCartRefusal gives the reason only when the cart's sale already took money; the toast shows
  // it, and the return tells the caller to stop.
  const std::optional<QString> why = sale_words::paidCartRefusal();
  if (why) saleToast(*why, QStringLiteral("Cart Is Paid"), QStringLiteral("error"));
  return why.has_value();
}

QString SalesController::paidNote() const {
  const std::optional<SaleRecord> sale = SaleRecord::ofCart();
  // Another sale that took money waits on the Invoice page: named here, before the same items are charged again.
  if (!sale || !sale->holdsMoney()) return sale_words::waitingNote(SaleRecord::cartReference());
  const CardApprovalListing listing = sale->listing();
  const QStringList paid = sale_words::paidParts(listing, true);
  // A sale holding money but with no listed paid parts gives an empty note.
  if (paid.isEmpty()) return QString();
  // What is left never goes below zero: a grand total of 5000 cents with 5200 paid gives 0, not
  // -200.
  const qint64 left = std::max<qint64>(0, m_totals.grand - sale_words::paidCents(listing));
  return QStringLiteral("Paid: ") + paid.join(QStringLiteral(" + ")) + QStringLiteral(". Left to pay: $") +
         money::centsText(left) + QStringLiteral(". Finish this sale at Checkout.");
}

QString SalesController::logoutQuestion() const {
  // The sign-out ends the cart; the sale stays listed on the Invoice page until it is finished or paid back.
  const QString kept =
      sale_words::cartEndQuestion(m_totals.grand, QStringLiteral("Logging out"), QStringLiteral("Log out?"));
  // cartEndQuestion is empty when the cart is not a sale holding money, and the plain question is
  // asked then.
  return kept.isEmpty() ? QStringLiteral("Are you sure you want to Log out?") : kept;
}

QString SalesController::clearCartQuestion() const {
  // Clearing ends the cart as the sign-out does: the sale it was waits on the Invoice page.
  const QString kept =
      sale_words::cartEndQuestion(m_totals.grand, QStringLiteral("Clearing the cart"), QStringLiteral("Clear the cart?"));
  return kept.isEmpty() ? QStringLiteral("Are you sure you want to clear the cart?") : kept;
}

// May be null when no cart is loaded, for example after deleteCArt sets an empty model; every
// writer here checks it first.
TotalCartData *SalesController::document() const { return activeCartData.value().data.get(); }

void SalesController::setLines(QList<ProductItem> lines) {
  // The document receives a copy of the lines before they are moved into the observable, so both
  // hold the same list.
  if (TotalCartData *doc = document()) doc->items = lines;
  activeCartItems.set(std::move(lines));
}

double SalesController::cartWeight() const {
  // sale::cartWeight gives an integer count of hundredths, which money::fromCents turns back into
  // a double.
  return money::fromCents(sale::cartWeight(cart_lines::weightLines(activeCartItems.value())));
}

bool SalesController::refuseOverweight(const money::Decimal &extra) const {
  // fits starts false, and a LineError leaves it false, so a cart whose weight cannot be worked
  // out refuses every add.
  bool fits = false;
  try {
    // The limit is checked against the current lines, plus the new weight, plus the weight of adds
    // still waiting for their line to be stored.
    fits = sale::fitsWeightLimit(sale::exactCartWeight(cart_lines::weightLines(activeCartItems.value())),
                                 money::add(extra, m_pendingAddWeight));
  } catch (const sale::LineError &) {
  }
  if (fits) return false;
  // The overweight dialog is used when it exists; otherwise a toast carries the same refusal.
  if (SalesDialogs *d = SalesDialogs::instance()) d->showoverWeightCartDialog();
  else saleToast(QStringLiteral("This sale contains more than the allowed legal limit."),
                 QStringLiteral("Purchasing Limit Exceeded"), QStringLiteral("error"));
  return true;
}

void SalesController::updateNetWeight() {
  // Recomputed from the live lines after each local change, before the document is stored.
  if (TotalCartData *doc = document()) doc->total_net_weight = cartWeight();
}

void SalesController::notifyCart() {
  // Both observables are refreshed because the document is changed in place; a refresh makes
  // bindings read it again.
  activeCartData.refresh();
  storedCartData.refresh();
  Q_EMIT changed();
}

// ---------------------------------------------------------------------------------------------------------
// Cart lifecycle

KeptValue SalesController::formatCartItem(const KeptValue &given) const {
  return CartRepository::fullLine(given, lineSources(*this));
}

QCoro::Task<void> SalesController::getCartData(QObject *context) {
  GetAllCartDataModel model;
  try {
    // On an unreadable record the notice is shown and the error rethrown, before any observable is
    // set, so the previous records stay.
    model = co_await CartRepository::load(context);
  } catch (const RecordReadError &e) {
    saleToast(QString::fromUtf8(e.what()), QStringLiteral("Error"), QStringLiteral("error"));
    throw;
  }
  TotalCartData &doc = *model.data;
  const std::optional<QString> customerName = cart_session::customerName();
  const DiscountData snap = cart_session::snapshot();
  const bool discountedPrices = cart_session::hasDiscountedPrices();
  // Each stored line gets the session's discount snapshot, and the flag telling whether the prices
  // are already discounted.
  for (ProductItem &line : doc.items) cart_lines::takeSnapshot(line, snap, discountedPrices);
  doc.customer_name = customerName.value_or(QString());
  // A session name of "guest" shows as no customer name; without a session name,
  // selectedCustomerName keeps its value.
  if (customerName) selectedCustomerName = *customerName == QLatin1String("guest") ? QString() : *customerName;
  activeCartData.set(model);
  activeCartItems.set(doc.items);
  storedCartData.set(model); // the same document
  // changed is emitted with the new lines at once; the totals follow when the queued run finishes.
  refreshallAmounts(QStringLiteral("getCartData()"));
  Q_EMIT changed();
}

QCoro::Task<void> SalesController::createCart(QObject *context, MainItemData item, double price,
                                              std::optional<QString> priceLabel) {
  const QString name = cart_session::customerName().value_or(QString());
  // create returns false when the document could not be written; the notice is shown and the
  // reload still follows.
  if (!co_await CartRepository::create(context, item, price, priceLabel, lineSources(*this), name))
    notStored(QStringLiteral("Create Cart Error"));
  selectedCustomerName = name == QLatin1String("guest") ? QString() : name;
  co_await getCartData(context);
  saleToast(QStringLiteral("Cart has been created successfully."), QStringLiteral("Cart"), QStringLiteral("success"));
  // The quantity field goes back to 1 for the next add.
  quantityController = QStringLiteral("1");
}

QCoro::Task<void> SalesController::updateCart(QObject *context, std::optional<MainItemData> added, double price,
                                              std::optional<QString> priceLabel) {
  const TotalCartData *current = document();
  // There must be a cart document; callers such as addItemToCart create the cart when document()
  // is null.
  if (!current) throw std::logic_error("There is no cart to update.");
  if (!co_await CartRepository::update(context, *current, activeCartItems.value(), added, price, priceLabel,
                                       lineSources(*this)))
    notStored(QStringLiteral("Error"));
  co_await getCartData(context);
  quantityController = QStringLiteral("1");
  // getCartData has already queued a run; this one supersedes it, because only the newest run
  // writes totals.
  refreshallAmounts(QStringLiteral("updateCart()"));
}

QCoro::Task<void> SalesController::incrementCart(ProductItem line) {
  // storedCartData is re-emitted before stepQuantity reads the line's stored quantity from it.
  storedCartData.refresh();
  stepQuantity(std::move(line), 1);
  co_return;
}

void SalesController::decrementCart(ProductItem line) { stepQuantity(std::move(line), -1); }

void SalesController::stepQuantity(ProductItem line, int step) {
  // The new quantity comes from the stored document, not from the passed line: stored qty 2 with
  // step -1 gives qty 1.
  const double q = cart_lines::storedQty(storedCartData.value().data.get(), line);
  // base_amount moves by one base_net_rate per step; for example 10.00 with rate 3.50 and step -1
  // becomes 6.50.
  line.base_amount += step * line.base_net_rate.value_or(0.0);
  line.qty = q + step;
  QList<ProductItem> lines;
  if (const TotalCartData *doc = document())
    for (const auto &l : doc->items) lines.append(l.sameLine(line) ? line : l);
  setLines(lines);
  updateNetWeight();
  refreshallAmounts(step > 0 ? QStringLiteral("incrementCart()") : QStringLiteral("decrementCart()"));
  saveCartInList();
}

QCoro::Task<void> SalesController::deleteCArt(QObject *context) {
  // The cart goes: it is no sale's any more (a sale it was waits on the Invoice page).
  SaleRecord::cartEmptied();
  co_await CartRepository::remove(context);
  setLines({});
  activeCartData.set(GetAllCartDataModel());
  // Discounts are cleared while storedCartData still holds the old document, and only then is the
  // stored model reset.
  clearDiscountsAndRewards();
  storedCartData.set(GetAllCartDataModel());
  notifyCart();
}

void SalesController::clearCartData() {
  // Unlike deleteCArt, the document stays; only its lines, weight, discounts and reward are
  // cleared.
  SaleRecord::cartEmptied();
  setLines({});
  updateNetWeight();
  clearDiscountsAndRewards();
  notifyCart();
  refreshallAmounts(QStringLiteral("from clear cart"));
  saveCartInList();
  // The stored document loses its lines too, so a completed sale can never come back into the cart.
  startTask(CartRepository::clearLines(), "clear stored cart lines");
}

void SalesController::saveCartInList() {
  const int index = activeCartIndex.value();
  while (cartLineLists.size() <= index) cartLineLists.append(QList<ProductItem>());
  cartLineLists[index] = activeCartItems.value();
}

void SalesController::clearReward() {
  appliedReward.set(std::nullopt);
  rewardValue = 0.0;
  rewardType = QString();
  rewardDiscount = 0.0;
}

bool SalesController::clearSelectedCustomer() { return setCustomer(std::nullopt); }

bool SalesController::selectCustomer(const GetCustomerData &customer) { return setCustomer(customer); }

bool SalesController::setCustomer(const std::optional<GetCustomerData> &customer) {
  // The customer is part of a paid sale's invoice.
  if (refusePaidCartChange()) return false;
  // A guest's keys are empty, its name "guest"; a customer's tier is kept as received (null when it has none).
  if (customer) cart_session::storeCustomer(customer->id, customer->name, customer->loyalty_program_tier);
  else cart_session::storeCustomer(QString(), QStringLiteral("guest"), KeptValue::fromText(QString()));
  if (TotalCartData *doc = document()) {
    // A guest has no customer id in the document, and its name there is "guest".
    doc->customer = customer ? std::optional<QString>(customer->id) : std::nullopt;
    doc->customer_name = customer ? customer->name : QStringLiteral("guest");
  }
  isGuestCustomer = !customer;
  selectedCustomerName = customer ? customer->name : QString();
  selectedCustomerTier = customer ? customer->loyalty_program_tier.text() : QString();
  selectedCustomer.set(customer);
  // A reward applied for the previous customer does not carry over to the new one.
  clearReward();
  notifyCart();
  refreshallAmounts(customer ? QStringLiteral("customer changed") : QStringLiteral("customer cleared"));
  return true;
}

bool SalesController::applyReward(RewardRecord reward) {
  if (refusePaidCartChange()) return false;
  appliedReward.set(reward);
  rewardType = reward.discountType;
  // A discount amount that is not finite becomes 0, so no NaN or infinity reaches the totals.
  rewardValue = std::isfinite(reward.discountAmount) ? reward.discountAmount : 0.0;
  refreshallAmounts(QStringLiteral("from reward discount dialog"));
  return true;
}

void SalesController::removeReward() {
  if (refusePaidCartChange()) return;
  clearReward();
  refreshallAmounts(QStringLiteral("from reward discount removal"));
}

void SalesController::clearDiscountsAndRewards() {
  discountNotesController = QString();
  isDiscountPercent = false;
  clearReward();
  // The stored percentage and the live amount are zeroed, along with the dialog notes and the type
  // flag.
  if (TotalCartData *stored = storedCartData.value().data.get()) stored->additional_discount_percentage = 0.0;
  if (TotalCartData *doc = document()) doc->discount_amount = 0.0;
}

void SalesController::onSignOut() {
  SaleRecord::cartEmptied();
  // Runs still queued or waiting on the back office are outdated: none of them writes its totals.
  m_pricing->outdate();
  // Every value goes back to what the constructor and the header start with: the one "Default"
  // cart, quantity 1, a guest customer.
  activeCartData.set(GetAllCartDataModel());
  storedCartData.set(GetAllCartDataModel());
  activeCartItems.set({});
  scannedItems.set({});
  latestSetMrp = 0;
  quantityController = QStringLiteral("1");
  cartNames.set(QStringList{QStringLiteral("Default")});
  activeCartIndex = 0;
  cartLineLists = {QList<ProductItem>()};
  selectedCustomer.set(std::nullopt);
  selectedCustomerName = QString();
  selectedCustomerTier = QString();
  isGuestCustomer = true;
  clearDiscountsAndRewards();
  // Clearing the pricing comes after outdate, so a run still waiting cannot write values back.
  m_pricing->clear();
  m_totals = sale::CartTotals();
  m_totalsError.clear();
  notifyCart();
}

// ---------------------------------------------------------------------------------------------------------
// Add-to-cart and quantity buttons

QCoro::Task<bool> SalesController::addItemToCart(QObject *context, MainItemData item, double price,
                                                 std::optional<QString> priceLabel) {
  if (refusePaidCartChange()) co_return false;
  const QString code = item.itemCodeText();
  // One unit's weight in grams, which the overweight check and the pending weight both use.
  const money::Decimal pending = cart_lines::gramsOf(cart_document::unitWeightOf(item));
  if (refuseOverweight(pending)) co_return false;
  scannedItems.update([&](QList<MainItemData> &list) { list.append(item); });
  latestSetMrp = price;
  // Until the new line is in the lines, its weight counts as pending for other adds.
  m_pendingAddWeight = money::add(m_pendingAddWeight, pending);
  bool pendingCounted = true;
  // Gives the pending weight back when the coroutine ends or throws, unless it was already given
  // back on the raised-line path.
  const auto release = qScopeGuard([&] {
    if (pendingCounted) m_pendingAddWeight = money::sub(m_pendingAddWeight, pending);
  });
  // A price label's line is named by the label and its place in the cart: two labels of one item (even two
  // alike) are two lines.
  std::optional<QString> label;
  if (priceLabel) label = cart_lines::labelLineName(activeCartItems.value(), *priceLabel);
  std::optional<ProductItem> existing;
  // Only ordinary adds look for a line to raise: a non-label line with the same item code, and the
  // last such line wins.
  if (!priceLabel)
    for (const auto &l : activeCartItems.value())
      if (l.itemCode() == code && !l.isPriceLabel()) existing = l;
  if (!document()) {
    co_await createCart(context, item, price, label);
  } else if (existing) {
    // The raised line now carries the unit's weight, so the pending weight is given back before
    // the store, and the guard is told not to give it back a second time.
    co_await incrementCart(*existing);
    m_pendingAddWeight = money::sub(m_pendingAddWeight, pending);
    pendingCounted = false;
    co_await updateCart(context);
  } else {
    co_await updateCart(context, item, price, label);
  }
  saveCartInList();
  co_return true;
}

QCoro::Task<bool> SalesController::increaseLineQuantity(QObject *context, QString lineKey) {
  // A second tap on a line while its earlier change is still waiting returns false; the key is
  // freed on every exit by the guard below.
  if (m_busyLines.contains(lineKey) || refusePaidCartChange()) co_return false;
  const std::optional<ProductItem> line = cart_lines::lineWithKey(activeCartItems.value(), lineKey);
  if (!line) co_return false;
  if (line->isPriceLabel()) {
    // One label is one package at its own price: another package is scanned by its own label.
    saleToast(QStringLiteral("This line is a price label: scan the label of each package."),
              QStringLiteral("Price label"), QStringLiteral("error"));
    co_return false;
  }
  // Checks one more unit of the line's own weight; a line with no weight counts 0.
  if (refuseOverweight(cart_lines::gramsOf(line->total_weight.value_or(0.0)))) co_return false;
  m_busyLines.insert(lineKey);
  const auto release = qScopeGuard([this, lineKey] { m_busyLines.remove(lineKey); });
  co_await incrementCart(*line);
  co_await updateCart(context);
  co_return true;
}

QCoro::Task<void> SalesController::decreaseLineQuantity(QObject *context, QString lineKey) {
  if (m_busyLines.contains(lineKey) || refusePaidCartChange()) co_return;
  const std::optional<ProductItem> line = cart_lines::lineWithKey(activeCartItems.value(), lineKey);
  if (!line) co_return;
  m_busyLines.insert(lineKey);
  const auto release = qScopeGuard([this, lineKey] { m_busyLines.remove(lineKey); });
  // At a quantity of 1 or less the line goes instead of dropping to 0 or below.
  if (line->qty <= 1) {
    co_await removeLine(context, lineKey);
    co_return;
  }
  decrementCart(*line);
  co_await updateCart(context);
}

QCoro::Task<void> SalesController::removeLine(QObject *context, QString lineKey) {
  if (refusePaidCartChange()) co_return;
  QList<ProductItem> rest;
  for (const auto &l : activeCartItems.value())
    if (l.lineKey() != lineKey) rest.append(l);
  // Taking away the last line deletes the whole cart instead of storing an empty list of lines.
  if (rest.isEmpty()) {
    co_await deleteCArt(context);
    co_return;
  }
  setLines(rest);
  updateNetWeight();
  co_await updateCart(context);
}

// ---------------------------------------------------------------------------------------------------------
// Totals

void SalesController::refreshallAmounts(const QString &reason) {
  qCDebug(lcSale).noquote() << "refresh all amounts: " + reason;
  // begin returns this run's number, which later isLatest checks compare against.
  const quint64 run = m_pricing->begin();
  QPointer<SalesController> self(this);
  startLater(
      [self, run]() -> QCoro::Task<void> {
        // If the controller was destroyed before the queued run starts, an empty task runs
        // instead.
        if (!self) return []() -> QCoro::Task<void> { co_return; }();
        return self->runTotals(run);
      },
      "cart totals");
}

QCoro::Task<void> SalesController::runTotals(quint64 run) {
  // end is called on every exit, so each begin is matched and the pending state can settle.
  const auto done = qScopeGuard([this] { m_pricing->end(); });
  // A newer run is queued or running: it will write the totals.
  if (!m_pricing->isLatest(run)) co_return;
  try {
    const bool priced = co_await m_pricing->promote(activeCartItems.value(), run);
    // Promoted prices are applied only by the latest run; if the promotions could not be checked,
    // the lines go back to list prices.
    if (priced && m_pricing->isLatest(run)) setLines(m_pricing->withPromotions(activeCartItems.value()));
    else if (m_pricing->promotionsUnchecked && m_pricing->isLatest(run))
      setLines(CartPricing::withListPrices(activeCartItems.value()));
    if (!m_pricing->isLatest(run)) co_return;
    if (!activeCartItems.value().isEmpty()) {
      // Each line is taxed on its amount after its share of the cart discount.
      sale::CartTotalsInput in = totalsInput();
      in.taxes.clear();
      const sale::CartTotals untaxed = sale::cartTotals(in);
      QList<money::Cents> subTotals;
      for (const auto &l : untaxed.lines) subTotals << l.withShare;
      co_await m_pricing->tax(activeCartItems.value(), subTotals, run);
      if (!m_pricing->isLatest(run)) co_return;
    } else {
      // No lines, no tax: nothing of an earlier cart's tax stays behind.
      m_pricing->clear(true);
    }
    applyTotals();
  } catch (const sale::LineError &e) {
    // A number of this cart cannot be worked out: its total cannot be tendered until the cart changes.
    qCDebug(lcSale).noquote() << "Error in cart totals: " << e.what();
    // Only the latest run records a failure; an outdated run's error is only logged.
    if (m_pricing->isLatest(run)) failTotals(e.what());
  } catch (const std::exception &e) {
    qCDebug(lcSale).noquote() << "Error in cart totals: " << e.what();
  }
}

void SalesController::failTotals(const char *why) {
  // The totals are zeroed so that no earlier figures stay tenderable; totalRefusal reads the error
  // text.
  m_totals = sale::CartTotals();
  m_totalsError = QString::fromUtf8(why);
  notifyCart();
}

sale::CartTotalsInput SalesController::totalsInput() const {
  return cart_lines::totalsInput(activeCartItems.value(), storedCartData.value().data.get(), isDiscountPercent.value(),
                                 m_pricing->taxAmounts(), rewardType.value() == QLatin1String("%"), rewardValue.value());
}

void SalesController::applyTotals() {
  QList<ProductItem> lines = activeCartItems.value();
  sale::CartTotals t;
  try {
    t = sale::cartTotals(totalsInput());
  } catch (const sale::LineError &e) {
    failTotals(e.what());
    // The error is recorded here and rethrown so that the run's own catch logs it as well.
    throw;
  }
  m_totals = t;
  m_totalsError.clear();
  rewardDiscount = money::fromCents(t.reward);
  TotalCartData *doc = document();
  // With no document there is nothing to write the totals into; observers are only told that
  // something changed.
  if (!doc) {
    Q_EMIT changed();
    return;
  }
  cart_lines::writeTotals(t, lines, *doc);
  // An empty cart gets no tax rows, even if the pricing object still holds rows from before.
  cart_lines::writeTaxRows(lines.isEmpty() ? QList<sale::TaxRowInput>() : m_pricing->taxRows, t.tax, *doc);
  doc->discountNotes = discountNotesController.value();
  setLines(lines);
  notifyCart();
}

QString SalesController::pricingNote() const {
  QStringList notes;
  for (const QString &n : {m_pricing->taxNote(), m_pricing->promotionsNote()})
    if (!n.isEmpty()) notes << n;
  return notes.join(QLatin1Char('\n'));
}

bool SalesController::taxUnknown() const {
  // Tax that could not be worked out only counts while the cart has lines.
  return !activeCartItems.value().isEmpty() && m_pricing->taxState == CartPricing::TaxState::Failed;
}

std::optional<QString> SalesController::totalRefusal() const {
  // Unknown tax is reported ahead of any other reason the total cannot be tendered.
  if (taxUnknown()) return m_pricing->taxNote();
  return sale_figures::totalRefusal(document(), m_totalsError);
}

SaleFigures SalesController::figures() const {
  return sale_figures::figures(activeCartItems.value(), m_totals, m_pricing->taxRows, m_pricing->promotionOfItem);
}

sale::LineFigures SalesController::lineFigures(const ProductItem &line) const {
  return sale_figures::lineFigures(line, activeCartItems.value(), m_totals);
}
