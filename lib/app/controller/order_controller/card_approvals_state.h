#pragma once
// The card payments approved on the terminal whose sale has no invoice yet (a crash, a power cut, or a
// refused invoice after the approval), as the Invoice page lists them: each sale can be posted (kept as an
// invoice of this terminal with its client reference and its card payments, then uploaded exactly once) or
// its card refunded on the terminal.
//
// A refund request goes out once: the card is marked "sent" (committed) before the request; an unclear
// outcome, or a card found marked "sent" after a restart, waits for the cashier's word on what the terminal
// shows ("It went through": refunded; "It did not go through": one new try). Made by the dialog for its life,
// not registered.
//
// A card sale whose request went out and whose outcome nobody knows (the process ended while it waited, or the
// terminal's answer was unclear) is listed too, with the question: "It went through" records the card as
// approved on the terminal's word and posts the sale once; "It did not go through" closes the request.
#include "app/model/order_model/card_approval_listing.h"

#include <QCoro/QCoroTask>
#include <QList>
#include <QObject>
#include <QString>

struct TerminalOutcome;

class CardApprovalsState : public QObject {
  Q_OBJECT
public:
  explicit CardApprovalsState(QObject *parent = nullptr);

  QList<CardApprovalListing> sales;
  // Card sale requests whose outcome is unknown, oldest first.
  QList<CardRequest> unknown;
  // A refund exchange runs.
  bool refunding = false;
  // A refund's outcome waits for the cashier's word.
  bool awaitingTerminalAnswer = false;
  QString questionReference;
  int questionCard = -1;

  static QString terminalQuestion() { return QStringLiteral("Check the payment terminal. Did the refund go through?"); }
  static QString unknownTitle() { return QStringLiteral("Card payment with an unknown outcome"); }
  static QString unknownQuestion() { return QStringLiteral("Check the payment terminal. Did the payment go through?"); }
  // "Debit $7.41  sent 2026-12-15 00:12".
  static QString unknownLine(const CardRequest &request);
  // One line per card: "Card ending 4321  $7.41  approved 2026-12-15 00:12 UTC" (plus its refund state).
  static QString cardLine(const ApprovedCard &card);
  // "Sale of $12.50".
  static QString saleLine(const CardApprovalListing &sale);

  // Reads the store again (and asks about a refund left "sent" by an earlier run).
  void reload();
  // Keeps the sale as an invoice of this terminal with its reference and cards, then starts the upload when
  // it may run. False (with a notice) when the sale cannot be posted.
  QCoro::Task<bool> postSale(QString clientReference);
  // The cashier's answer about the unknown request `key`: true when it was answered now (a second tap, or a
  // request answered meanwhile, does nothing).
  QCoro::Task<bool> answerUnknown(QString key, bool wentThrough);
  // Refunds the sale's next card on the terminal. False when nothing was sent.
  bool refundCard(const QString &clientReference);
  // The cashier's answer to terminalQuestion().
  void answerTerminalQuestion(bool wentThrough);
  qint64 terminalMsLeft() const;
  void cancelOnTerminal();

Q_SIGNALS:
  void changed();
  // A sale was kept as an invoice of this terminal (its upload may be running).
  void salePosted();

private:
  void onRefundOutcome(const QString &clientReference, int card, const TerminalOutcome &outcome);
  // The refund's answer: its journal rows move to `journalState` with `outcome` and the card's mark with them.
  void settleRefund(const QString &clientReference, int card, const QString &journalState, const QString &outcome,
                    bool refunded);
};
