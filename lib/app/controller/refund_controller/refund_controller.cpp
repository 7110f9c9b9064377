/*
 * Loads an invoice from the back office and turns it into refund rows the screen edits, then works
 * out what a refund of the chosen rows gives back. loadInvoiceDetails fetches the invoice, asks
 * the back office for items the catalogue lacks, and hands both to applyInvoice, which builds the
 * rows and then reads the invoice's taxes, deposits, grand total and cart discount. Quantities are
 * kept as whole numbers scaled by sale::kRefundQtyScale, and money as cents. Each edit of a row
 * goes through updateRefundDetails, which recomputes every shown share from a single
 * sale::refundFigures call over coreInvoice.
 */
#include "app/controller/refund_controller/refund_controller.h"

#include "core/common_method.h"
#include "core/money.h"
#include "core/sale/cart/shown_figures.h"
#include "core/shown_text.h"
#include "utils/local_storage/catalogue_store.h"
#include "utils/local_storage/taxes/tax_hive_storage.h"
#include "utils/repository/repository_frame.h"
#include "core/sale/cents.h"
#include "utils/repository/catalogue_repository.h"
#include "utils/repository/invoice_repository.h"

#include <QHash>
#include <QLoggingCategory>
#include <QPointer>
#include <algorithm>
#include <cmath>

Q_LOGGING_CATEGORY(lcRefund, "pos.refund", QtInfoMsg)

namespace {

// A quantity of the invoice in millionths of a unit, from the decimal it was written as.
qint64 refundMillionths(double v) {
  // Going through a decimal first keeps a written 2.5 exact instead of carrying the double's
  // binary error into the scaled count.
  const std::optional<money::Decimal> d = money::decimalOf(v);
  if (!d) throw RefundReadError("a line's quantity is not a number");
  return money::roundToWhole(money::mul(*d, money::Decimal::whole(sale::kRefundQtyScale)));
}

// Pieces of a quantity: its whole units, and one more for a fraction (toward zero below 0).
qint64 refundPieces(qint64 millionths) {
  // A positive count rounds up to whole pieces: 2.5 units left counts as 3 pieces, 2 units as 2.
  // Zero and negative counts truncate toward zero, so nothing left gives 0 pieces.
  if (millionths <= 0) return millionths / sale::kRefundQtyScale;
  return (millionths + sale::kRefundQtyScale - 1) / sale::kRefundQtyScale;
}

// The catalogue's item of this code; none when the catalogue does not hold it (or cannot be read).
std::optional<MainItemData> refundCatalogueItem(const QString &itemCode) {
  if (itemCode.trimmed().isEmpty()) return std::nullopt;
  // A catalogue that cannot be read is treated as not holding the item, so itemsNotInCatalogue
  // then asks the back office for it.
  try {
    return CatalogueStore::itemFirstMatch(itemCode, std::nullopt, std::nullopt);
  } catch (const std::exception &e) {
    qCWarning(lcRefund).noquote() << "The catalogue's item" << itemCode << "could not be read:" << e.what();
    return std::nullopt;
  }
}

// The deposits a line carried: its item's deposit per unit times its quantity.
std::optional<sale::Cents> refundLineDeposit(const MainItemData &item, const InvoiceLine &line) {
  try {
    const std::optional<money::Decimal> perUnit = money::decimalOf(item.depositOrZero());
    const std::optional<money::Decimal> qty = money::decimalOf(line.qty);
    // Either figure unreadable leaves the line's deposit unknown rather than zero.
    if (!perUnit || !qty) return std::nullopt;
    return money::roundToCents(money::mul(*perUnit, *qty));
  } catch (const std::exception &e) {
    qCWarning(lcRefund).noquote() << "The deposit of" << line.itemCode << "could not be read:" << e.what();
    return std::nullopt;
  }
}

RefundItem refundRefundItemOf(const InvoiceLine &line) {
  RefundItem item;
  item.itemCode = line.itemCode;
  // Shown by its name clean (its item code when it has none that shows); the row's id stays in `key` and `row`.
  item.name = shown_text::isReadable(line.name) ? shown_text::neutralised(line.name).trimmed() : line.itemCode;
  // Both quantities are scaled counts, so what is left is sold minus refunded with no rounding.
  item.sold = refundMillionths(line.qty);
  item.refunded = refundMillionths(line.refundedQty);
  item.amount = money::round2(line.amount);
  item.unitAmount =
      money::fromCents(sale::unitAmount(sale::toCents(line.amount), item.sold, sale::kRefundQtyScale));
  // The row starts at everything still refundable, counted in pieces, and unselected until the
  // cashier picks it.
  item.maxQty = refundPieces(item.sold - item.refunded);
  item.qty = item.maxQty;
  item.isSelected = false;
  return item;
}

void refundToast(const QString &message, const QString &title) {
  CommonMethod::showToastUsingDefaultSystem(nullptr, message, title, QStringLiteral("error"));
}

} // namespace

// A row may hold a fraction left over. A request for at least all remaining pieces returns the
// exact remainder, and a smaller one returns whole pieces: with 2.5 units left (3 pieces), qty 3
// gives 2.5 units and qty 2 gives 2.
qint64 RefundItem::chosenUnits() const {
  const qint64 left = sold - refunded;
  if (qty <= 0 || left <= 0) return 0;
  return qty >= refundPieces(left) ? left : qty * sale::kRefundQtyScale;
}

QString RefundItem::quantityText() const {
  return money::text(money::normalized(money::Decimal{chosenUnits(), 6}));
}

double RefundItem::quantity() const { return money::toDouble(money::Decimal{chosenUnits(), 6}); }

sale::RefundLine RefundItem::coreLine() const {
  // An unselected row still goes in with nothing chosen, so the invoice's rows keep their
  // positions for the tax tables.
  return sale::RefundLine{sale::toCents(amount), sold, refunded, isSelected ? chosenUnits() : 0, deposit};
}

QString refundTaxRowName(const Taxes &row) {
  const auto given = [](const std::optional<QString> &text) {
    return text && shown_text::isReadable(*text) ? shown_text::brief(*text) : QString();
  };
  // The description names the row, the account head stands in when it is empty or unreadable, and
  // a fixed label is the last resort.
  QString name = given(row.description);
  if (name.isEmpty()) name = given(row.accountHead);
  if (name.isEmpty()) return QStringLiteral("Unknown tax");
  // A row charged by amount is written with the rate 0: no rate is shown for it, as at the checkout.
  std::optional<money::Decimal> rate;
  if (row.rate && std::isfinite(*row.rate) && *row.rate > 0) rate = money::decimalOf(*row.rate);
  return sale::taxRowLabel(name, rate);
}

RefundController::RefundController(QObject *parent) : QObject(parent) {}

RefundController::~RefundController() = default;

QCoro::Task<bool> RefundController::loadInvoiceDetails(QObject *context, QString invoiceName) {
  if (invoiceName.isEmpty()) co_return false;
  // Each load takes a new generation. After every await, a load whose generation is no longer the
  // latest gives up, so only the last invoice asked for is applied.
  const quint64 generation = ++m_generation;
  m_loadFailure.clear();
  QPointer<RefundController> self(this);
  try {
    // Tasks are made in statements of their own: GCC 12 destroys by-value arguments made inside a co_await
    // expression twice.
    QCoro::Task<Reply<RefundInvoice>> fetching = InvoiceRepository::refundInvoice(context, invoiceName);
    const Reply<RefundInvoice> read = co_await std::move(fetching);
    // The controller may be deleted while the fetch waits. Nothing of it is touched then.
    if (!self) co_return false;
    if (generation != m_generation) co_return false;
    if (!read) {
      m_loadFailure = repo::failureCause(read.failure());
      qCWarning(lcRefund).noquote() << "Error in loading the invoice to refund: the invoice could not be fetched." << m_loadFailure;
      co_return false;
    }
    // An item newer than the last synchronisation is asked of the back office before its taxes are shared.
    QHash<QString, MainItemData> lookedUp;
    // Only codes the catalogue cannot give are asked for, one request each in lookUpItems.
    if (const QStringList unknown = itemsNotInCatalogue(*read); !unknown.isEmpty()) {
      QCoro::Task<QHash<QString, MainItemData>> asking = lookUpItems(unknown);
      lookedUp = co_await std::move(asking);
      if (!self) co_return false;
      if (generation != m_generation) co_return false;
    }
    applyInvoice(*read, lineFacts(*read, lookedUp));
    // Cleared again because a failure text set by a load that lost its generation must not outlive
    // a successful one.
    m_loadFailure.clear();
    co_return true;
  } catch (const std::exception &e) {
    const QString why = QString::fromUtf8(e.what());
    qCWarning(lcRefund).noquote() << "Error in loading the invoice to refund: " + why;
    // A load overtaken by a later one, or whose controller is gone, says nothing.
    if (self && generation == m_generation)
      m_loadFailure = QStringLiteral("The back office's invoice could not be read (") +
                      shown_text::neutralised(why).left(160) + QStringLiteral(").");
    co_return false;
  }
}

RefundLineFacts RefundController::lineFacts(const RefundInvoice &invoice) { return lineFacts(invoice, {}); }

RefundLineFacts RefundController::lineFacts(const RefundInvoice &invoice, const QHash<QString, MainItemData> &lookedUp) {
  RefundLineFacts facts;
  QList<std::pair<QString, QString>> lines;
  QList<bool> unknown;
  // The three lists are filled in step, one entry per invoice line, so index i means the same line
  // in deposits, unknown and lines.
  for (const InvoiceLine &line : invoice.lines) {
    std::optional<MainItemData> item = refundCatalogueItem(line.itemCode);
    QString group = line.itemGroup;
    // The catalogue's item wins over the back office's. The line's own group is kept unless it is
    // blank.
    if (!item && lookedUp.contains(line.itemCode)) {
      // Not in the catalogue: the back office's item tells its group (the tax tables go by group) and deposit.
      item = lookedUp.value(line.itemCode);
      if (group.trimmed().isEmpty()) group = item->itemGroupText();
    }
    facts.deposits.append(item ? refundLineDeposit(*item, line) : std::nullopt);
    // A line is unknown only when it has neither an item nor any group, so the tax tables cannot
    // place it.
    unknown.append(!item && group.trimmed().isEmpty());
    lines.append({line.itemCode, group});
  }
  // The rows as readInvoiceParts reads them: none carried means no row the tables could name.
  QList<QStringList> rows;
  for (const Taxes &t : invoice.detail.taxes.value_or(QList<Taxes>{}))
    rows.append({t.taxId.value_or(QString()), t.accountHead.value_or(QString()), t.description.value_or(QString())});
  // With no tax rows on the invoice, taxApplies stays empty.
  if (!rows.isEmpty()) facts.taxApplies = TaxHiveStorage::taxRowsByLine(rows, lines, repo::savedWarehouseId());
  const bool rowsNamed = std::any_of(facts.taxApplies.cbegin(), facts.taxApplies.cend(),
                                     [](const QList<bool> &row) { return !row.isEmpty(); });
  // Unknown lines are named only when the tables placed at least one line in some row. Each
  // distinct shown name is listed once.
  for (int i = 0; rowsNamed && i < invoice.lines.size(); ++i) {
    if (!unknown[i]) continue;
    const InvoiceLine &line = invoice.lines[i];
    // The item name is preferred, then the line's name, then its code, each skipped when blank.
    const QString name = !line.itemName.trimmed().isEmpty() ? line.itemName
                         : !line.name.trimmed().isEmpty()   ? line.name
                                                            : line.itemCode;
    const QString shown = shown_text::neutralised(name).trimmed();
    if (!facts.sharedByAmount.contains(shown)) facts.sharedByAmount.append(shown);
  }
  if (!facts.sharedByAmount.isEmpty())
    qCWarning(lcRefund).noquote() << "taxes shared by amount for items neither the catalogue nor the back office knows:"
                                  << facts.sharedByAmount.join(QStringLiteral(", "));
  return facts;
}

QStringList RefundController::itemsNotInCatalogue(const RefundInvoice &invoice) {
  QStringList out;
  // Codes are listed once each, in invoice order; blank codes are never looked up.
  for (const InvoiceLine &line : invoice.lines)
    if (!line.itemCode.trimmed().isEmpty() && !out.contains(line.itemCode) && !refundCatalogueItem(line.itemCode))
      out.append(line.itemCode);
  return out;
}

QCoro::Task<QHash<QString, MainItemData>> RefundController::lookUpItems(QStringList codes) {
  QHash<QString, MainItemData> found;
  // A code the back office cannot answer is left out of the result and only logged, so its line
  // may end up shared by amount.
  for (const QString &code : codes) {
    QCoro::Task<Reply<MainItemData>> asking = CatalogueRepository::itemByCode(code, QString(), QString());
    const Reply<MainItemData> item = co_await std::move(asking);
    if (item) {
      found.insert(code, *item);
      qCInfo(lcRefund).noquote() << "the item" << code << "is not in the catalogue: the back office's is used";
    } else {
      qCWarning(lcRefund).noquote() << "the item" << code << "is not in the catalogue and the back office did not tell it:"
                                    << item.failure().messageOr(QStringLiteral("no answer"));
    }
  }
  co_return found;
}

QString RefundController::sharedByAmountText(const QStringList &names) {
  if (names.isEmpty()) return QString();
  const bool one = names.size() == 1;
  QString list = names.first();
  // Names are joined with commas and a final "and": three names give "A, B and C", then the plural
  // sentence.
  for (int i = 1; i < names.size(); ++i)
    list += (i + 1 == names.size() ? QStringLiteral(" and ") : QStringLiteral(", ")) + names[i];
  return list + (one ? QStringLiteral(" is not in this terminal's catalogue and the back office did not say what it is,"
                                      " so its share of each tax follows its amount.")
                     : QStringLiteral(" are not in this terminal's catalogue and the back office did not say what they"
                                      " are, so their share of each tax follows their amounts."));
}

void RefundController::applyInvoice(RefundInvoice invoice, RefundLineFacts facts) {
  m_invoice = std::move(invoice);
  m_facts = std::move(facts);
  invoiceDetail = m_invoice.detail;
  // Rows are built first because readInvoiceParts sums their amounts to find the cart discount
  // still to be shared.
  initRefundItems();
  readInvoiceParts();
}

void RefundController::initRefundItems() {
  QList<RefundItem> lines;
  QHash<QString, int> seen, named;
  // Counted first so that a name on a single line can be told apart from the first of several
  // lines sharing it.
  for (const InvoiceLine &line : m_invoice.lines) ++named[line.name];
  for (const InvoiceLine &line : m_invoice.lines) {
    RefundItem item = refundRefundItemOf(line);
    // Rows are appended in invoice order, so the row's index lines up with its line's deposit; a
    // missing entry yields an empty deposit.
    item.deposit = m_facts.deposits.value(lines.size());
    const int n = ++seen[line.name];
    // Duplicate names get numbered keys: three lines named "Tea" get "Tea", "Tea#2" and "Tea#3".
    // Only a name used once also fills row.
    item.key = n == 1 ? line.name : line.name + QLatin1Char('#') + QString::number(n);
    if (named.value(line.name) == 1) item.row = line.name;
    lines.append(std::move(item));
  }
  refundItems = lines;
  subTotal = 0.0;
  refundTotal = 0.0;
  taxShare = 0.0;
  depositShare = 0.0;
  discountShare = 0.0;
  rewardShare = 0.0;
  // The shares shown are zeroed until the first computeTotals.
  m_figures = sale::RefundFigures{};
  qCInfo(lcRefund) << "init refund item completed";
}

std::optional<RefundItem> RefundController::findRefundItem(const QString &key) const {
  for (const RefundItem &item : refundItems.value())
    if (item.key == key) return item;
  return std::nullopt;
}

std::optional<RefundItem> RefundController::refundItemAt(int row) const {
  const QList<RefundItem> &items = refundItems.value();
  if (row < 0 || row >= items.size()) return std::nullopt;
  return items[row];
}

void RefundController::updateRefundDetails(const QString &key, qint64 qty, bool selected) {
  QList<RefundItem> lines = refundItems.value();
  for (RefundItem &item : lines) {
    if (item.key != key) continue;
    // A refused value changes nothing in the row, but the list is still written back and the
    // totals recomputed.
    if (qty <= 0) {
      refundToast(QStringLiteral("Qty must be greater than 0"), QStringLiteral("Error"));
    } else if (qty <= item.maxQty) {
      item.qty = qty;
      item.isSelected = selected;
    } else {
      // The most the line takes: its pieces, or for a fractional line what is left of it.
      const qint64 left = item.sold - item.refunded;
      // For a row with a fraction left, the exact remainder is shown rather than the piece count:
      // 2.5 units left reads "2.5", not 3.
      const QString most = left > 0 && left % sale::kRefundQtyScale != 0
                               ? money::text(money::normalized(money::Decimal{left, 6}))
                               : QString::number(item.maxQty);
      refundToast(QStringLiteral("Qty must be less or equal to ") + most, QStringLiteral("Error"));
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
  // Each row's lines by the tax tables, when the rows are the invoice's own (not its total as one row).
  if (m_facts.taxApplies.size() == m_taxAmounts.size()) inv.taxApplies = m_facts.taxApplies;
  inv.deposits = m_deposits;
  inv.grandTotal = m_grandTotal;
  return inv;
}

void RefundController::readInvoiceParts() {
  const InvoiceDetailModel &d = invoiceDetail.value();
  auto cents = [](const std::optional<double> &v) -> std::optional<sale::Cents> {
    if (!v) return std::nullopt;
    return sale::toCents(*v);
  };
  m_taxNames.clear();
  m_taxAmounts.clear();
  const QList<Taxes> rows = d.taxes.value_or(QList<Taxes>{});
  // Amounts are used only when every row carries one; a single missing amount makes all rows
  // shared from the invoice total.
  bool rowsCarryAmounts = !rows.isEmpty();
  for (const Taxes &t : rows) {
    m_taxNames.append(refundTaxRowName(t));
    rowsCarryAmounts = rowsCarryAmounts && t.taxAmount.has_value();
  }
  if (rowsCarryAmounts) {
    for (const Taxes &t : rows) m_taxAmounts.append(sale::toCents(*t.taxAmount));
  } else {
    // Rows posted without amounts (as this checkout posts them): the invoice's tax total, shared over the rows
    // by their rates.
    const sale::Cents total = cents(m_invoice.totalTaxesAndCharges).value_or(0);
    // With no rows at all, a nonzero tax total becomes one row named "Tax"; a zero total adds no
    // row.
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
      // When no row has a positive rate, every row gets weight 1 and the total is split evenly.
      if (!anyRate) rates = QList<sale::Cents>(rows.size(), 1);
      m_taxAmounts = sale::allocateCents(total, rates);
    }
  }
  m_deposits = d.all_deposits ? sale::toCents(*d.all_deposits) : 0;
  m_grandTotal = d.grand_total ? std::optional<sale::Cents>(sale::toCents(*d.grand_total)) : std::nullopt;
  // The line amounts hold the cart discount when they add up to the base total; when they add up to more,
  // the difference (at most the discount) is still to be shared over them.
  m_cartDiscount = 0;
  const std::optional<sale::Cents> discount = cents(m_invoice.discountAmount);
  const std::optional<sale::Cents> base = cents(m_invoice.baseTotal);
  if (discount && *discount > 0 && base) {
    sale::Cents lines = 0;
    for (const RefundItem &item : refundItems.value()) lines += sale::toCents(item.amount);
    // Lines summing to 1,050 cents over a base of 1,000 with a discount of 80 give 50 still to
    // share. Lines at or under the base give 0, and a difference over the discount is capped at
    // 80.
    m_cartDiscount = std::clamp<sale::Cents>(lines - *base, 0, *discount);
  }
}

QList<double> RefundController::selectedLineRefunds() const {
  QList<double> out;
  // Indexes run over all rows, so each selected row reads its own entry in the figures. Only
  // selected rows are output, and a missing entry counts as 0.
  const QList<RefundItem> &items = refundItems.value();
  for (int i = 0; i < items.size(); ++i)
    if (items[i].isSelected) out.append(money::fromCents(m_figures.lines.value(i, 0)));
  return out;
}

QList<double> RefundController::selectedLineAmounts() const {
  QList<double> out;
  const QList<RefundItem> &items = refundItems.value();
  for (int i = 0; i < items.size(); ++i)
    if (items[i].isSelected) out.append(money::fromCents(m_figures.lineAmounts.value(i, 0)));
  return out;
}

QList<RefundController::TaxShare> RefundController::taxShares() const {
  QList<TaxShare> out;
  // Names and figures share their row index; a row without a figure shows 0.
  for (int i = 0; i < m_taxNames.size(); ++i) out.append({m_taxNames[i], money::fromCents(m_figures.taxes.value(i, 0))});
  return out;
}

void RefundController::computeTotals() {
  // All shown shares come from this one result, so they agree with each other after every edit.
  m_figures = sale::refundFigures(coreInvoice());
  taxShare = money::fromCents(m_figures.taxTotal);
  depositShare = money::fromCents(m_figures.deposits);
  discountShare = money::fromCents(m_figures.discount);
  rewardShare = money::fromCents(m_figures.reward);
  subTotal = money::fromCents(m_figures.subTotal);
  refundTotal = money::fromCents(m_figures.total);
}
