#pragma once
// The state and rules of one checkout page: the tender lines, the card payments on the terminal, the tender
// with its invoice (created on the back office at most once per sale, or kept on this terminal) and the
// after-sale steps. The page reads the fields and calls the operations; notices and navigation go through
// Notifier/Navigator, so every rule runs without a screen.
//
// Exactly once: the page makes one client_reference; every invoice POST of this page carries it. A 409 that
// names it means the invoice exists. No reply at all, or a reply that cannot be read, keeps the invoice (and
// its approved card payments) in the offline store. Once the invoice exists, a new Tender only posts the card
// transactions still missing.
//
// A card approval is written to the invoice store the moment it arrives, before anything else happens; it
// leaves the store when an invoice recording it is accepted or kept here. After an unclear terminal outcome
// nothing more is sent (no confirm, no tender) until the cashier says what the terminal shows.
//
// Once an invoice POST may have made the invoice (no clear answer, a passing failure) or did make it, the
// payment lines cannot change: Tender sends the same invoice again, and a 409 whose invoice has other payments
// is shown, never completed. A card's record on the invoice is marked sent before it goes; one sent before is
// looked for in the invoice's payments first and not sent twice. Leaving with an approved card before the sale
// is finished asks: the cart stays with its payment (the next checkout of that cart continues this sale, with
// no new charge) or is cleared with the sale kept for the Invoice page.
#include "app/model/order_model/invoice_map.h"
#include "app/model/kept_value.h"
#include "app/model/payment_model/payment_model.h"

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
struct CardApprovalSale;
class CashController;
class OfflineController;
struct TerminalOutcome;

class CheckoutState : public QObject {
  Q_OBJECT
public:
  explicit CheckoutState(bool skipOrderStatusUpdate, QObject *parent = nullptr);
  ~CheckoutState() override;

  // Opening: clears the last terminal reply and the denomination counts, loads the payment modes and makes
  // one line per mode. Completes when the lines are made.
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
  // The back office refused the invoice of a sale with approved cards: the sale is kept here with them.
  bool keptAfterRefusal = false;
  const QString clientReference;
  const bool skipOrderStatusUpdate;
  // This checkout continues a sale whose cart was kept with its approved card payment.
  bool continuesKeptSale() const { return m_continued; }
  // The cart was kept with another sale's approved card payment and differs from it: nothing is charged or
  // tendered here until that sale is finished on the Invoice page (the text says so; empty otherwise).
  QString heldElsewhere() const { return m_heldElsewhere; }
  // The payment lines can no longer change: the back office may hold (or holds) this sale's invoice.
  bool paymentsFrozen() const { return m_postUnclear || m_invoice.has_value() || !m_mismatch.isEmpty(); }
  static QString frozenText() {
    return QStringLiteral("The back office may already hold this sale's invoice with these payments, so they cannot"
                          " change now. Tender again to finish this sale.");
  }
  // The back office holds another invoice under this sale's reference (how it differs); empty otherwise.
  QString mismatch() const { return m_mismatch; }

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
  static QString wentThroughText() { return QStringLiteral("It went through"); }
  static QString didNotGoThroughText() { return QStringLiteral("It did not go through"); }
  // Said, and nothing sent, when the card request cannot be written on this terminal first.
  static QString cardNotStartedText() {
    return QStringLiteral("Card payment not started: this terminal cannot record it (disk full). Free space or pay another way.");
  }
  // What the cashier reads when no card payment was made: the terminal's decline with its text and code, or
  // "The payment terminal could not be reached".
  static QString declineText(const TerminalOutcome &outcome);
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
  // The page is left after that question. KeepCart: the cart stays and the next checkout of it continues this
  // sale. ClearCart: the sale stays in the invoice store (its cards for the Invoice page, or an invoice whose
  // POST had no clear answer kept to be uploaded with its reference) and the cart is cleared, so the same sale
  // is not charged again.
  QCoro::Task<void> leave(LeaveChoice choice = LeaveChoice::ClearCart);

  // The invoice map of this sale now (the cart document's "containsDeliveryReceipt" is set when due); null
  // without a cart. Throws std::runtime_error without a saved warehouse.
  KeptValue getInvoiceData(const QString &orderNumber = QString());

Q_SIGNALS:
  void changed();

private:
  enum class Created { Online, Stored, Failed };
  QCoro::Task<Created> createInvoice(KeptValue *invoiceOut);
  QCoro::Task<bool> postMissingTransactions();
  // Puts back the lines, cards and invoice of a sale whose cart was kept (see continuesKeptSale()).
  void continueKeptSale(const CardApprovalSale &sale);
  bool hasApprovedCard() const;
  bool hasUnpostedCard() const;
  // Refused with a notice when the payment lines cannot change.
  bool refuseFrozen();
  void runOrderSuccessActions(KeptValue invoice, bool success);
  void updateTotalAmountReceived();
  void saveCashInputsForCheckout(int index);
  // Writes the card sale's request row ("sent") before the request goes out; nullopt when it cannot be written.
  std::optional<QString> journalSale(int index, qint64 cents);
  void onTerminalOutcome(int index, qint64 cents, const QString &requestKey, const TerminalOutcome &outcome);
  static void noteOutcomeWithoutPage(const QString &requestKey, const TerminalOutcome &outcome);
  // Puts an approved card payment on its line, writing it to the invoice store first.
  void acceptCard(int index, qint64 cents, const PaymentTerminal &reply, bool onTerminalWord, const QString &requestKey);
  bool cardDetailsOk() const;
  void tenderSoon();

  SalesController *m_sales = nullptr;
  PaymentModesController *m_payments = nullptr;
  CashController *m_cash = nullptr;
  OfflineController *m_offline = nullptr;
  // The approved reply of each line (same index as amountsReceived).
  QList<std::optional<PaymentTerminal>> m_approved;
  QSet<int> m_posted;           // card lines whose transaction the back office holds
  QSet<int> m_onWord;           // card lines approved on the terminal's word
  struct Unclear {
    int index = -1;
    qint64 cents = 0;
    QString key; // the request's row in the journal
  };
  Unclear m_unclear;
  std::optional<KeptValue> m_invoice; // the invoice created on the back office for this sale
  QSet<int> m_recordSent;             // card lines whose record went to the back office without a clear answer
  bool m_postUnclear = false;         // an invoice POST of this sale had no clear answer: it may have been made
  std::optional<KeptValue> m_sentMap; // the invoice map as posted, sent again unchanged
  QString m_mismatch;                 // the back office holds another invoice under this sale's reference
  bool m_continued = false;
  std::unique_ptr<CardApprovalSale> m_keptSale; // the kept sale this checkout continues
  QString m_heldElsewhere;
};
