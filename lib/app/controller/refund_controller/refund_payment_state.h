#pragma once
// The state and rules of the refund's payment step: the payment modes the invoice was paid with, the rows
// that share the refund total among them, and the submission. The page reads the fields and calls the
// operations; notices and navigation go through Notifier/Navigator, so every rule runs without a screen.
//
// Made at most once, and finished: the refund's request (lines, payment rows, reference) is kept on disk from
// before it goes to the back office until the back office, the card and the cash record all agree. Every
// refund of that invoice (this visit, a later one, after a restart) carries the same request and reference
// while it is kept, and a 409 that names the reference brings back the first refund, which the step then
// finishes and shows. A visit that finds such a refund finishes it ("Finish the refund"): the same request
// again, then only the steps still missing (the card refund, its record, the cash record and the drawer). The
// money of each card row goes back on the card charges of its mode that paid it, each on that charge's own
// transaction and at most what it took less what went back to it; each card refund's request is a row of the
// invoice store's journal of card requests before it goes out (the kept refund names it), and the row moves
// with each answer together with the kept refund; an outcome that is not known (a silent terminal, a restart
// while it waited) is asked of the cashier before any new card request. A card refund declined leaves the
// cards that went back booked and the refund kept to be finished for the rest.
//
// Once the back office has booked the return, its cash share is recorded and handed back first (the drawer
// opens), never held behind a card's answer; then each card goes back on its own charge, a decline of one
// leaving the others to go on. A card share that its card will not take (declined, or its charge is not on
// file) is still owed: the cashier chooses how it goes back ("Finish the refund": on its card again, or in
// cash), and what goes back another way is recorded against the return invoice with the cash record's call
// (its mode and amount), kept before it goes like the cash record. No refund stays without a way on.
#include "core/sale/cents.h"
#include "core/sale/refund/refund_caps.h"
#include "utils/local_storage/refund_reference_store.h"

#include <QCoro/QCoroTask>
#include <QList>
#include <QObject>
#include <QPointer>
#include <QString>
#include <QStringList>
#include <functional>
#include <memory>
#include <optional>

class RefundController;
class PaymentModesController;
struct PaymentTerminal;
struct InvoicePayment;
struct TerminalOutcome;

// One row of the payment table.
// A refunded line as the step shows it when it finishes a kept refund.
struct FinishingLine {
  QString name;
  double qty = 0; // the quantity taken back ("2.5" for a last fractional piece)
  sale::Cents cents = 0;
};

struct SelectedPaymentMethod {
  QString modeOfPaymentId;
  QString name;
  QString amount; // the amount text as the cashier sees and edits it
};

struct RefundMade;

class RefundPaymentState : public QObject {
  Q_OBJECT
public:
  // `context` is the page asking (busy overlay of the requests); may be nullptr.
  explicit RefundPaymentState(QString invoiceName, QObject *context = nullptr, QObject *parent = nullptr);
  ~RefundPaymentState() override;

  const QString invoiceName;
  // The reference of a refund of this invoice still in doubt, else a new one.
  const QString clientReference;
  // A refund of this invoice may have been made already (its reference was kept on disk).
  const bool inDoubt;

  QString selectedModeId;
  // The stored terminal result of the invoice's last card payment (empty: the invoice was not paid on the
  // terminal).
  QString paymentTransactionResult;
  bool isProcessing = false;
  QStringList invoiceModeIds;
  QList<SelectedPaymentMethod> selectedMethods;

  // Reads the payment modes and the invoice's payments; never fails (a failure is logged).
  QCoro::Task<void> initModeOfPayments();

  // The dropdown's modes: {id, name} of the sale's payment modes the invoice was paid with, in their order.
  QList<std::pair<QString, QString>> dropdownModes() const;
  // What each mode of the invoice paid and what earlier refunds gave back to it, and each card mode's charges
  // (read with the invoice's payments, its details and this terminal's ledger of its refunds): a refund row never
  // gives a mode more than it paid less what was refunded to it before, nor a card more than its charges took
  // less what went back to them. When a card mode cannot be refunded on the terminal, the cash mode takes back
  // that card's money too.
  const QList<sale::RefundModeMoney> &modeMoney() const { return m_modeMoney; }
  // A dropdown choice (empty: no mode). Adds a row for a mode not in the table, starting within what the mode
  // can take back (sale::refundRowStart): a sale paid by one mode has the whole refund total in its row; a split
  // sale what the rows do not hold yet, up to what the mode paid less what was refunded to it before.
  void chooseMode(const QString &modeId);
  // "Remove": drops every row of that row's mode.
  void removeRow(int index);
  // The cashier typed `text` into a row: more than the total becomes the total; with two rows the other row
  // gets the rest of the total; with more rows only the edited row changes.
  void updateOtherAmounts(int index, const QString &text);

  // The rows can no longer change: a refund was sent without a clear answer, or the back office holds it.
  bool rowsLocked() const;
  // The refund ended and the result page is on its way: the button does nothing more.
  bool finished() const { return m_finished; }
  // The back office holds the refund of this visit.
  bool refundCreated() const;
  // A card refund of this visit was approved (or confirmed by the cashier).
  bool cardApproved() const;
  // Each card refund of the refund sent, in the order they go: its mode's name, its amount and whether it went
  // back (approved or recorded).
  struct CardRefundShown {
    QString modeName;
    sale::Cents cents = 0;
    bool wentBack = false;
  };
  QList<CardRefundShown> cardRefunds() const;
  // A card share of the booked return that has not gone back yet, as the page offers it: its card (the charge's
  // mode), its amount and the way it goes back now (its card, or the mode the cashier chose instead).
  struct OwedShare {
    int index = -1; // the card refund's place in the refund
    QString modeId;
    QString modeName;
    sale::Cents cents = 0;
    QString wayModeId;  // empty: on its card
    bool declined = false; // its card declined it (or did not go through) in this visit
    bool noCharge = false; // the card payment it goes back on is not among the invoice's payments
  };
  // The card shares still owed (none until the back office has booked the return, nor while a card request is
  // out or its outcome is asked about).
  QList<OwedShare> owedShares() const;
  // The ways an owed share can go back: {mode id, label}, its card first (empty id), then the cash mode.
  QList<std::pair<QString, QString>> waysFor(int index) const;
  // The cashier chose how owed share `index` goes back (empty: on its card). Kept on disk at once; refused (with
  // words) while a request is out, or once its record has gone. False when it did not change.
  bool chooseWay(int index, const QString &modeId);
  // The cash share of the booked return went back (recorded, the drawer opened).
  bool cashHandedBack() const;
  sale::Cents cashCents() const;

  // The card refund's request is out and its answer awaited: "Waiting for the payment terminal…".
  bool waitingForTerminal() const { return m_terminalWaiting; }
  // Milliseconds left of that wait (-1 when none).
  qint64 terminalMsLeft() const;
  // "Cancel on the terminal": ends the wait as an unclear outcome (the cashier then says what it shows).
  void cancelOnTerminal();

  // This visit finishes a refund kept on disk: its rows, lines and total are the kept ones.
  bool finishing() const;
  QList<FinishingLine> finishingLines() const;
  sale::Cents finishingTotalCents() const;

  // "Refund Invoice".
  QCoro::Task<void> handleRefund();

  // A card mode of the invoice was paid by card but its terminal result is not on file: that card cannot be
  // refunded on the terminal, and the cash mode is offered for its share (the other cards refund on their own
  // charges).
  bool cardResultMissing() const;
  // The invoice's card payment was recorded on the cashier's word: the terminal has nothing to refund it against
  // (cardResultMissing() holds too).
  bool cardOnCashierWord() const;
  // What the cashier is told when a card refund is not possible (of `modeId`, else of the first such card).
  QString cardRefundRefusal(const QString &modeId = QString()) const;
  // What the step tells the cashier about it (empty when nothing).
  QString notice() const;
  // Why the last tap of "Refund Invoice" was refused or stopped, as its notice said it (a full disk named). The
  // page keeps it beside the button until the cashier changes something (a mode, a row, an amount) or taps
  // again; empty when nothing was refused.
  QString refusal() const { return m_refusalShown; }

  // The card refund's outcome was unclear: nothing more goes to the terminal until the cashier says what it
  // shows (terminalQuestion()); "It went through" records the refund on the terminal's word and goes on, "It
  // did not go through" allows one new try with the same client reference.
  bool awaitingTerminalAnswer = false;
  static QString terminalQuestion() { return QStringLiteral("Check the payment terminal. Did the refund go through?"); }
  // The question as this refund asks it: with several card refunds, it names the one asked about.
  QString terminalQuestionText() const;
  void answerTerminalQuestion(bool wentThrough);

  // Mode tests on the sale's payment modes.
  bool isCardMode(const QString &modeId) const;
  // A card mode of the invoice with no payment the terminal can refund against.
  bool cardModeWithoutCharge(const QString &modeId) const;
  QString cashModeId() const;
  QString modeName(const QString &modeId) const;

  // The refund total in cents (the refund controller's).
  sale::Cents totalCents() const;

Q_SIGNALS:
  void changed();
  // Row texts changed by a rule (not by typing): the page rewrites its fields.
  void rowsChanged();

private:
  struct Plan;
  struct Created;
  enum class SendOutcome { Made, Refused, Unclear };
  QCoro::Task<SendOutcome> sendRefund();
  // One card charge of the invoice the terminal can refund against.
  struct Charge {
    QString modeId;
    QString key;          // refund_documents::storedCharge's key, made unique among the invoice's charges
    QString storedResult; // its stored terminal result
    std::optional<sale::Cents> took;
    sale::Cents refundedByBackOffice = 0; // its payment's "refunded_amount"
  };
  void takeRefund(RefundMade made);
  QCoro::Task<void> runRemainingSteps();
  void onTerminalOutcome(const TerminalOutcome &outcome, bool onTerminalWord = false);
  QCoro::Task<void> recordCard(int index);
  // The stored result card refund `index` goes back on (a refund kept by an earlier version takes the invoice's
  // last card payment's, and its charge is named from now on); empty when the invoice's payments do not hold it.
  QString storedResultFor(int index);
  // "Payment Declined!", and with several card refunds which went back and which did not.
  QString declinedText() const;
  QCoro::Task<bool> recordCash();
  // Owed card share `index` handed back the way the cashier chose: its record on the return invoice, then the
  // drawer. False (told) when it did not go.
  QCoro::Task<bool> recordOtherWay(int index);
  // The end of a tap that left card shares owed: what went back how and what is still owed, beside the button.
  void stopOwing();
  void continueAfterCard();
  // The refund's words: what the back office booked on which mode and what went back how.
  QStringList sharesWords() const;
  void openDrawer();
  QCoro::Task<void> succeed();
  void stopProcessing();
  void adoptKept();
  bool noteProgress(const char *what, const std::function<void(KeptRefund &)> &change);
  bool noteCardAnswer(const char *what, int index, KeptRefund::Card card, const QString &journalState,
                      const QString &outcome, const QString &approval = QString(), const QString &cardSuffix = QString());
  void toast(const QString &message, const QString &title, const QString &kind = QStringLiteral("error"));
  // The error notice of a tap that ends refused or stopped, kept as refusal() too.
  void refuse(const QString &message, const QString &title);
  void clearRefusal();

  void readModeMoney(const QList<InvoicePayment> &payments, const QList<bool> &integrated);

  QPointer<QObject> m_context;
  QList<sale::RefundModeMoney> m_modeMoney;
  QList<Charge> m_charges;
  // The card modes of the invoice some of whose payments were recorded on the cashier's word.
  QStringList m_onCashierWordModes;
  int m_cardAt = -1; // the card refund whose request is out, or whose outcome the cashier is asked about
  RefundController *m_refund = nullptr;
  PaymentModesController *m_payments = nullptr;
  std::unique_ptr<Plan> m_plan;       // the rows as sent (set at the first send of the visit)
  std::unique_ptr<Created> m_created; // what the back office made
  bool m_finished = false;
  bool m_setLastReply = false; // this step put its terminal reply into the payment modes controller
  bool m_terminalWaiting = false;
  int m_approvedThisTap = 0; // card refunds approved since the last tap (one success toast for several)
  QString m_refusal; // the back office's reason for refusing the last request ("" when it gave none)
  QString m_refusalShown; // refusal()
};
