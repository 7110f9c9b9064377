#pragma once
// The sales in flight as the Invoice page lists them: a sale that took money and is not finished (a crash, a
// power cut, a refused or unanswered invoice after a card approval, a cash sale whose invoice POST had no clear
// answer). Each is read from its SaleRecord and offers only what that allows: a sale whose invoice the back
// office holds records its card on it, never refunds it; one it may hold offers only posting it for upload; one it
// holds none of may be posted or its card refunded on the terminal.
//
// The back office is asked before anything is undone or redone (lookUp(), when the list opens): a sale whose
// invoice POST went without a clear answer is posted again as it was (the same body and reference: a 409 names the
// invoice already made, a 2xx means this look-up made it), and a card whose record may be on the invoice is looked
// for in the invoice's payments. A sale whose invoice is made and every card recorded is finished.
//
// A refund request goes out once: the card is marked "sent" (committed) before the request; an unclear outcome,
// or a card found marked "sent" after a restart, waits for the cashier's word on what the terminal shows.
//
// A card sale request whose outcome nobody knows (the process ended while it waited, or the terminal's answer was
// unclear) is listed too, with the question: "It went through" records the card as approved on the terminal's
// word and posts the sale once; "It did not go through" closes the request. Made by the dialog for its life, not
// registered.
//
// The list follows every sale it shows: any write of a sale in flight (the checkout, the upload, another list)
// reads it again. A refund on the terminal is the process's, not the list's: closed while the terminal is asked,
// the list goes and the terminal's answer is still noted on the sale (and told); a list opened meanwhile shows
// the card's refund as sent and asks nothing until that answer is in.
#include "app/model/order_model/card_approval_listing.h"
#include "utils/local_storage/sale_record.h"

#include <QCoro/QCoroTask>
#include <QList>
#include <QObject>
#include <QString>

struct TerminalOutcome;
class SaleRecord;

// The one look-up of the sales in flight that runs at a time, whichever list started it.
class CardApprovalsLookUp : public QObject {
  Q_OBJECT
public:
  static CardApprovalsLookUp *instance();
  bool busy = false;
Q_SIGNALS:
  void ended();
};

class CardApprovalsState : public QObject {
  Q_OBJECT
public:
  explicit CardApprovalsState(QObject *parent = nullptr);

  QList<CardApprovalListing> sales;
  // Card sale requests whose outcome is unknown, oldest first.
  QList<CardRequest> unknown;
  // Rows of sale records this terminal cannot read: listed and counted, never dropped.
  QList<UnreadableSale> unreadable;
  // How many sales these are (a sale listed with a request of unknown outcome counts once): what the banner says.
  int saleCount = 0;
  // A refund exchange runs.
  bool refunding = false;
  // The back office is being asked (lookUp() or a card's record): nothing else starts meanwhile.
  bool asking = false;
  // A refund's outcome waits for the cashier's word.
  bool awaitingTerminalAnswer = false;
  QString questionReference;
  int questionCard = -1;
  // What went wrong with the last thing the cashier did here, in words ("" none): the dialog keeps it in view.
  QString failure;

  static QString terminalQuestion() { return QStringLiteral("Check the payment terminal. Did the refund go through?"); }
  static QString unknownTitle() { return QStringLiteral("Card payment with an unknown outcome"); }
  static QString unknownQuestion() { return QStringLiteral("Check the payment terminal. Did the payment go through?"); }
  // "Debit $7.41  sent 2026-12-15 00:12".
  static QString unknownLine(const CardRequest &request);
  // One line per card: "Card ending 4321  $7.41  approved 2026-12-15 00:12 UTC" (plus its refund state).
  static QString cardLine(const ApprovedCard &card);
  // "Sale of $12.50", and every payment line when there is more than the card ("Sale of $7.41: Debit $4.41 +
  // Cash $3.00").
  static QString saleLine(const CardApprovalListing &sale);
  // What the sale has taken against its total, and the cash the cashier is asked about or may hand back ("" none).
  static QString moneyLine(const CardApprovalListing &sale);
  // What is known of the sale's invoice, in words.
  static QString invoiceLine(const CardApprovalListing &sale);
  // What undoing the sale hands back besides the card ("" when only cards paid it).
  static QString undoLine(const CardApprovalListing &sale);
  // The sale's card may be refunded here: the back office holds no invoice of it (it said so, or was never asked).
  static bool canRefund(const CardApprovalListing &sale);
  // Its card may be recorded on the invoice the back office holds.
  static bool canRecord(const CardApprovalListing &sale);
  // It may be kept on this terminal and uploaded with its reference.
  static bool canPost(const CardApprovalListing &sale);

  // Reads the store again (and asks about a refund left "sent" by an earlier run).
  void reload();
  // Asks the back office about every listed sale that needs it (see above); the list is read again after.
  QCoro::Task<void> lookUp();
  // Records the sale's cards on the invoice the back office holds (each looked for first when it may be there);
  // the sale leaves the list once all are. False when one was not recorded (with a notice).
  QCoro::Task<bool> recordCards(QString clientReference);
  // Keeps the sale as an invoice of this terminal with its reference and cards, then starts the upload when
  // it may run. False (with a notice) when the sale cannot be posted.
  QCoro::Task<bool> postSale(QString clientReference);
  // The cashier's answer about the unknown request `key`: true when it was answered now (a second tap, or a
  // request answered meanwhile, does nothing).
  QCoro::Task<bool> answerUnknown(QString key, bool wentThrough);
  // The cashier's word on the sale's cash: taken (keyed at checkout and never tendered, it counts now), or not
  // taken / handed back (its lines go; a sale left with nothing taken is finished). False when nothing changed.
  bool answerCash(const QString &clientReference, bool taken);
  // Refunds the sale's card at `card` (its position among the sale's cards; -1: the first one not paid back)
  // on the terminal. False when nothing was sent.
  bool refundCard(const QString &clientReference, int card = -1);
  // The cashier's answer to terminalQuestion().
  void answerTerminalQuestion(bool wentThrough);
  // A card refund of any list waits on the terminal (this list's, or one a closed list sent).
  static bool refundUnderWay();
  qint64 terminalMsLeft() const;
  void cancelOnTerminal();

Q_SIGNALS:
  void changed();
  // A sale was kept as an invoice of this terminal (its upload may be running), or the back office was found
  // to hold a sale's invoice.
  void salePosted();

private:
  // Reads the store again once the current step is done (several writes in a row read it once).
  void reloadSoon();
  // The answer of the refund this list sent, noted on the sale already (`unclear`: it waits for the cashier's
  // word; `failed`: the words of a refund that did not go through).
  void refundEnded(const QString &clientReference, int card, bool unclear, const QString &failed);
  // Says `message` in a notice titled `title` and keeps it in view as the list's failure.
  void fail(const QString &message, const QString &title);

  // Every card of the sale is on its invoice: the sale is finished (its cart emptied when the cart is that sale).
  // False when the record could not be finished (it stays listed).
  static bool finishRecorded(SaleRecord &sale);
  // Notes the terminal's answer to a refund on the sale and says it; the failure's words, if it failed.
  struct RefundNoted {
    bool unclear = false;
    QString failed;
  };
  static RefundNoted noteRefundOutcome(const QString &clientReference, int card, const TerminalOutcome &outcome);
  // The refund's answer: its journal rows move to `journalState` with `outcome` and the card's mark with them.
  // False (with a notice) when it could not be written.
  static bool settleRefund(const QString &clientReference, int card, const QString &journalState, const QString &outcome,
                           bool refunded);

  bool m_reloadQueued = false;
};
