#pragma once
// The state and rules of one checkout page: the tender lines, the card payments on the terminal, the tender
// and the after-sale steps. The page reads the fields and calls the operations; notices and navigation go through
// Notifier/Navigator, so every rule runs without a screen.
//
// What the sale has sent and what came back is its SaleRecord (utils/local_storage/sale_record.h), written before
// each request leaves: the card request, the invoice POST (cash sales too) and each card's record on the invoice.
// The page makes one client_reference, or takes the one of the sale its cart already is (a cart kept with its
// approved card: this checkout continues that sale, with no new charge). Once an invoice POST may have made the
// invoice the payment lines cannot change and the same body goes again (sale_posting.h reads every reply); no
// clear answer keeps the sale here as an invoice to upload with its reference. After an unclear terminal outcome
// nothing more is sent until the cashier says what the terminal shows. Leaving with an approved card before the
// sale is finished asks: the cart stays that sale's, or is cleared with the sale waiting on the Invoice page.
#include "app/controller/order_controller/checkout_words.h"
#include "app/model/order_model/invoice_map.h"
#include "app/model/kept_value.h"
#include "app/model/payment_model/payment_model.h"
#include "utils/local_storage/sale_record.h"

#include <QCoro/QCoroTask>
#include <QList>
#include <QObject>
#include <QPointer>
#include <QSet>
#include <QString>
#include <memory>
#include <optional>

class PaymentModesController;
class SalesController;
class CashController;
class OfflineController;
struct TerminalOutcome;

class CheckoutState : public QObject {
  Q_OBJECT
public:
  explicit CheckoutState(bool skipOrderStatusUpdate, QObject *parent = nullptr);
  ~CheckoutState() override;

  // Opening: clears the last terminal reply and the denomination counts and makes one line per payment mode this
  // terminal holds, at once; then follows the back office's list when it comes (payment_lines.h). A continued
  // sale waits for that list (its card's mode must be on a line). Completes when the list came or its deadline
  // passed.
  QCoro::Task<void> open();

  // --- state read by the page
  QList<AmountReceived> amountsReceived;
  int activeIndex = -1; // the line on the numpad; -1 while the tiles show
  bool isPaymentMode = true;
  qint64 receivedCents = 0; // every line's amount added up
  qint64 changeCents = 0;   // the cash handed back: received less the total, when cash was taken
  bool allowTender = false;
  bool isTendering = false;
  bool isCreatingInvoice = false;
  bool isOrderCompleted = false;
  bool terminalFailed = false;
  bool exchangeRunning = false;
  // An unclear terminal outcome waits for the cashier's word (terminalQuestion()).
  bool awaitingTerminalAnswer = false;
  const QString clientReference;
  const bool skipOrderStatusUpdate;
  // The sale in flight as this page knows it (what left the terminal and what came back).
  const SaleRecord &sale() const { return m_sale; }
  // This checkout continues a sale whose cart was kept with its approved card payment.
  bool continuesKeptSale() const { return m_continued; }
  // The payment lines can no longer change: the back office may hold (or holds) this sale's invoice.
  bool paymentsFrozen() const { return m_sale.paymentsFrozen(); }
  static QString frozenText() { return checkout_words::frozen(); }
  // The back office holds another invoice under this sale's reference (how it differs); empty otherwise.
  QString mismatch() const { return m_sale.mismatch(); }

  // A line that holds an amount, as the Payments list shows it: the mode, the amount taken and, on the cash
  // line, the change handed back. Worked out with the lines; the page only formats them.
  struct PaymentRow {
    int index = -1;
    QString name;
    qint64 cents = 0;
    qint64 changeCents = 0; // on the cash line only
  };
  QList<PaymentRow> paymentRows() const;

  const AmountReceived *activePaymentType() const;
  // Cents of the cart's grand total now (0 without a cart).
  qint64 grandTotalCents() const;
  // A total that cannot be right (below zero, out of range, not worked out) is shown and refused: true then.
  bool refuseBadTotal();
  // The grand total minus every line's amount, in cents.
  qint64 amountToPayCents() const;
  int paidLineCount() const;
  bool hasPayment() const { return paidLineCount() > 0; }
  // The sale has lines and its total is $0.00 (a reward covers it): it is tendered with no payment line.
  bool nothingToPay() const;

  // Line tests.
  bool isCash(int index) const;
  bool isRedeem(int index) const;
  bool isCard(int index) const;
  bool isIntegrated() const;
  // The line holds an approved card payment: it cannot be confirmed again or removed.
  bool isLocked(int index) const;
  // The approved card payment of a line was confirmed by the cashier from the terminal's screen.
  bool isOnTerminalWord(int index) const;
  // What the numpad of a locked line says ("Paid $20.00 by card ending 4321"); empty for another line.
  QString paidText(int index) const;
  // Nothing may be confirmed or tendered now: a card exchange runs or waits for the cashier's word.
  bool inputLocked() const { return exchangeRunning || awaitingTerminalAnswer; }

  // --- the terminal
  static QString terminalQuestion() { return QStringLiteral("Check the payment terminal. Did the payment go through?"); }
  // Said, and nothing sent, when the card request cannot be written on this terminal first.
  static QString cardNotStartedText() {
    return QStringLiteral("Card payment not started: this terminal cannot record it (disk full). Free space or pay another way.");
  }
  // Milliseconds before the running card exchange gives up (-1 when none runs).
  qint64 terminalMsLeft() const;
  // "Cancel on the terminal": ends the wait as an unclear outcome.
  void cancelOnTerminal();
  // The cashier's answer to terminalQuestion(): the payment went through (recorded as approved on the
  // terminal's word) or it did not (one new try is allowed).
  void answerTerminalQuestion(bool wentThrough);

  // --- operations
  void select(int index);
  void cancelSelection();
  void setAllowTender(bool allow);
  // Puts the numpad's amount (dollars, read to the cent once here) on the selected line; a card amount runs on
  // the terminal first.
  QCoro::Task<void> confirm(double amount);
  // The remove control of a payment row (refused for a locked line).
  void removePayment(int index);
  // The Tender button (and the numpad's Tender when it settles the sale).
  QCoro::Task<void> confirmTenderDirectly();
  // The page may be left: false while a card exchange runs.
  bool canLeave() const;
  // The question to ask before leaving a sale that is not finished (an approved card not yet on an invoice
  // with its record, or an invoice whose POST had no clear answer); empty: leave freely.
  QString leaveQuestion() const;
  // Leaving may keep the cart with its approved card payment (otherwise the only way out clears it).
  bool canKeepCart() const;
  enum class LeaveChoice { KeepCart, ClearCart };
  // The page is left after that question. KeepCart: the cart stays this sale's and the next checkout of it
  // continues the sale. ClearCart: the sale waits on the Invoice page (its cards listed, or an invoice whose POST
  // had no clear answer kept to be uploaded with its reference) and the cart is cleared, so the same sale is not
  // charged again. False (the page stays, the cashier told why) when the sale could not be written on this
  // terminal: leaving then would lose what only this page knows.
  QCoro::Task<bool> leave(LeaveChoice choice = LeaveChoice::ClearCart);
  // The sale's record changed since this page read it (the Invoice page noted an answer): the page takes it as it
  // stands. False when the sale was settled there (its record went): nothing of it may be sent again.
  bool catchUpSale();

  // The invoice map of this sale now (the cart document's "containsDeliveryReceipt" is set when due); null
  // without a cart. Throws std::runtime_error without a saved warehouse.
  KeptValue getInvoiceData(const QString &orderNumber = QString());

Q_SIGNALS:
  void changed();

private:
  enum class Created { Online, Stored, Failed };
  QCoro::Task<Created> createInvoice(KeptValue *invoiceOut);
  // Keeps the sale on this terminal as an invoice to upload (a sale with a card keeps its record beside the row
  // until the upload's answer; any other record gives way to the row). Stored or Failed. `why` the sale is kept
  // starts the notice that says so and the result page's reason (none when empty); `signInFirst`: the back office
  // no longer accepts this sign-in, and the cashier is asked to sign in again.
  QCoro::Task<Created> keepHere(KeptValue map, KeptValue *invoiceOut, QString why = QString(), bool signInFirst = false);
  QCoro::Task<bool> postMissingTransactions();
  // Puts back the lines and cards of a sale whose cart was kept (see continuesKeptSale()).
  void continueKeptSale();
  bool hasApprovedCard() const;
  // The line of a payment mode; -1 when none.
  int lineOfMode(const QString &modeOfPaymentId) const;
  // The approved card (not paid back) of line `index`'s mode in the sale's record: the record is the one holder
  // of what the sale has taken, so a line is paid by card only through it.
  std::optional<ApprovedCard> cardOf(int index) const;
  // Refused with a notice when the payment lines cannot change.
  bool refuseFrozen();
  void runOrderSuccessActions(KeptValue invoice, bool success, bool kept);
  void updateTotalAmountReceived();
  // The invoice map as it will stand once line `index` holds `cents` (the card request's copy of the sale).
  KeptValue snapshotWith(int index, qint64 cents);
  void onTerminalOutcome(int index, qint64 cents, const QString &requestKey, const TerminalOutcome &outcome);
  static void noteOutcomeWithoutPage(const QString &clientReference, const QString &requestKey,
                                     const TerminalOutcome &outcome);
  // Puts an approved card payment on its line, writing it to the sale's record first.
  void acceptCard(int index, qint64 cents, const PaymentTerminal &reply, bool onTerminalWord, const QString &requestKey);
  void tenderSoon();

  SalesController *m_sales = nullptr;
  PaymentModesController *m_payments = nullptr;
  CashController *m_cash = nullptr;
  OfflineController *m_offline = nullptr;
  SaleRecord m_sale;
  QString m_keptBecause; // why the sale was kept on this terminal, for the result page
  struct Unclear {
    int index = -1;
    qint64 cents = 0;
    QString key; // the request's row in the journal
  };
  Unclear m_unclear;
  bool m_continued = false;
};
