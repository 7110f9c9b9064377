#pragma once
// What the two steps of the refund page share: the invoice being refunded (as read from the back office's
// reply), its lines as refund lines with the cashier's choices, and the refund's sub total and total.
// One instance for the process, registered at start-up; each load replaces everything.
//
// The money is worked out in whole cents by the sale core (core/sale/refund): each line carries its share of
// the cart discount, the taxes, the deposits and the reward, so refunding an invoice line by line pays back
// exactly its grand total. The tax rows' amounts are the invoice's own when it carries them, else its
// "total_taxes_and_charges" shared over the rows by their rates.
#include "app/model/order_model/refund_invoice.h"
#include "core/observable.h"
#include "core/sale/refund/refund_math.h"

#include "app/model/items_model/main_item_data.h"

#include <QCoro/QCoroTask>
#include <QHash>
#include <QList>
#include <QStringList>
#include <QObject>
#include <QString>
#include <optional>
#include <utility>

// One refundable line of the invoice: one per row of its "items", each with its own units and share.
struct RefundItem {
  // What names the line among the invoice's rows: the row's "name", followed by "#" and its occurrence when
  // an earlier row has the same name (two label rows of one item may share one).
  QString key;
  // The invoice row's own id, which the refund request names it by: its "name", when no other row of the
  // invoice has the same (else empty: the back office takes the units from the item's rows in order).
  QString row;
  QString itemCode;
  QString name;
  double unitAmount = 0.0; // the line amount over its quantity (a fractional one too), rounded to the cent
  double amount = 0.0;     // the line amount, rounded to the cent
  // The refund takes a line back in pieces: whole units, and what is left under one unit as a last piece of
  // its own (2.5 units: 1, 2, then 2.5; 0.5 units: 0.5).
  qint64 qty = 0;          // the pieces chosen for the refund; starts at maxQty
  qint64 maxQty = 0;       // the pieces still refundable (negative when refunded beyond)
  bool isSelected = false;
  qint64 sold = 0;         // the quantity sold, in millionths of a unit
  qint64 refunded = 0;     // the quantity refunded by earlier refunds, in millionths
  // The deposits the line carried (its item's deposit per unit in the catalogue times its quantity); none
  // when the catalogue does not know the item.
  std::optional<sale::Cents> deposit;

  // The quantity the chosen pieces take back, in millionths (the line need not be selected).
  qint64 chosenUnits() const;
  // That quantity as shown ("2", "2.5"), and as the refund's documents carry it.
  QString quantityText() const;
  double quantity() const;
  // The line as the sale core sees it, with the quantity this refund returns.
  sale::RefundLine coreLine() const;
  bool operator==(const RefundItem &) const = default;
};

// What the terminal's own tables tell about an invoice's lines, in line order: the deposits each carried (its
// item's deposit per unit times its quantity; none where the item is unknown) and, per tax row of the invoice,
// the lines it applies to (an empty list: the terminal cannot tell, the row is shared by amount). An item is
// known by the catalogue, else by the back office's answer for it at the load (an item newer than the last
// synchronisation), just as the back office books the return; a line whose item neither knows (and whose row
// names no item group) takes a share of every row the tables name, by amount.
struct RefundLineFacts {
  QList<std::optional<sale::Cents>> deposits;
  QList<QList<bool>> taxApplies;
  // The names (as the screens show them) of the lines whose item is unknown and whose share of the rows the
  // tables name therefore follows their amounts (none when the invoice has no such row).
  QStringList sharedByAmount{};
};

// The name a tax row of an invoice is shown by on the refund page: the name the sale showed it by. The back
// office writes the row's shown name under "description" (the tax's "display_name", as the checkout posted
// it), its account under "accountHead"; the rate follows a name that does not carry it already, as at the
// checkout ("HST" at 13 is "HST 13%"). "Unknown tax" for a row without either name.
QString refundTaxRowName(const Taxes &row);

class RefundController : public QObject {
  Q_OBJECT
public:
  explicit RefundController(QObject *parent = nullptr);
  ~RefundController() override;

  Rx<QList<RefundItem>> refundItems;
  RxDouble subTotal{0.0};
  RxDouble refundTotal{0.0};
  // The refund's share of the invoice's taxes, deposits, cart discount and reward (0 until the first change).
  RxDouble taxShare{0.0};
  RxDouble depositShare{0.0};
  RxDouble discountShare{0.0};
  RxDouble rewardShare{0.0}; // negative: the invoice cost more than its parts

  // The invoice as a record (its taxes, deposits and grand total); set by every load that found an invoice.
  Rx<InvoiceDetailModel> invoiceDetail;

  // The invoice of the last load (empty before one), its customer included.
  const RefundInvoice &invoice() const { return m_invoice; }
  // Bumped by each load, before it is awaited: screens tell their load from a later one.
  quint64 loadGeneration() const { return m_generation; }

  // Fetches the invoice, asks the back office for the items of its lines the catalogue lacks (lookUpItems) and
  // builds the refund lines. False (after logging why, and with loadFailure() saying it) when nothing was
  // loaded: the fetch failed, the reply has no invoice, or a line or a figure cannot be read (a figure is money:
  // a number or a decimal text); the controller then keeps what it had.
  // Only the newest of overlapping loads changes anything.
  QCoro::Task<bool> loadInvoiceDetails(QObject *context, QString invoiceName);
  // Why the last load gave nothing, as a sentence the cashier reads; empty after a load that gave the invoice.
  QString loadFailure() const { return m_loadFailure; }
  // Takes an invoice read whole (RefundInvoice::fromJson) as loaded, with what the terminal's tables tell about
  // its lines (a load reads them from the catalogue and the tax tables: lineFacts()).
  void applyInvoice(RefundInvoice invoice, RefundLineFacts facts = {});
  // What the catalogue and the stored tax tables (for this terminal's warehouse) tell about the invoice's lines,
  // with `lookedUp`: the items the back office told of by their codes (for those the catalogue lacks).
  static RefundLineFacts lineFacts(const RefundInvoice &invoice);
  static RefundLineFacts lineFacts(const RefundInvoice &invoice, const QHash<QString, MainItemData> &lookedUp);
  // The item codes of the invoice's lines that the catalogue does not hold, each once.
  static QStringList itemsNotInCatalogue(const RefundInvoice &invoice);
  // Asks the back office for each of `codes` (the item look-up of a scan); the items it found, by code.
  static QCoro::Task<QHash<QString, MainItemData>> lookUpItems(QStringList codes);
  // What the page says of the lines whose taxes were shared by amount (RefundLineFacts::sharedByAmount); empty
  // for none. The note of the last load: sharedByAmountNote().
  static QString sharedByAmountText(const QStringList &names);
  QString sharedByAmountNote() const { return sharedByAmountText(m_facts.sharedByAmount); }
  // Rebuilds the refund lines from the invoice: nothing selected, both totals 0.
  void initRefundItems();

  // The refund line named `key` (RefundItem::key).
  std::optional<RefundItem> findRefundItem(const QString &key) const;
  // The refund line of the invoice's row `row` (in the order of its "items").
  std::optional<RefundItem> refundItemAt(int row) const;
  // Changes the line named `key` to `qty` units and `selected`, within its limits (a refused change shows a
  // toast and keeps the line), then works out the totals.
  void updateRefundDetails(const QString &key, qint64 qty, bool selected);
  // The selected lines, in line order.
  QList<RefundItem> selectedItems() const;
  // What each selected line returns in this refund (dollars), beside selectedItems().
  QList<double> selectedLineRefunds() const;
  // Each selected line's amount before its shares of discounts, taxes and deposits (dollars): they add up to
  // the sub total.
  QList<double> selectedLineAmounts() const;
  // The invoice's tax rows as the refund shares them: name, and this refund's share (dollars).
  struct TaxShare {
    QString name;
    double share = 0.0;
  };
  QList<TaxShare> taxShares() const;
  // The figures as the sale core worked them out for the current choice.
  const sale::RefundFigures &figures() const { return m_figures; }
  // The invoice as the sale core reads it (its lines with the current choice).
  sale::RefundInvoice coreInvoice() const;

  // "View Order" after a refund: the Invoice page opens next on the details of this invoice (taken once).
  void showInvoiceNext(const QString &invoiceName) { m_showNext = invoiceName; }
  QString takeInvoiceToShow() { return std::exchange(m_showNext, QString()); }

private:
  void computeTotals();
  void readInvoiceParts();

  RefundInvoice m_invoice;
  RefundLineFacts m_facts;
  // Read from the invoice at each load.
  QList<QString> m_taxNames;
  QList<sale::Cents> m_taxAmounts;
  sale::Cents m_cartDiscount = 0;
  sale::Cents m_deposits = 0;
  std::optional<sale::Cents> m_grandTotal;
  sale::RefundFigures m_figures;
  quint64 m_generation = 0;
  QString m_loadFailure;
  QString m_showNext;
};
