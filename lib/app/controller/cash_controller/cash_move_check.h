#pragma once
// A cash move (cash in or out, a transfer, a skim, cash added to or taken from the safe, an audit) carries no
// reference the back office could recognise it by: a move whose answer did not come by its deadline may still be
// booked there, and sending it again would book it twice. So a move sent without an answer is remembered here,
// and before the same move goes again the transactions of its safe or drawer are looked at: a transaction of its
// kind and amount booked since it was sent is that move. The look-up also runs at once after the deadline, to
// tell the cashier what the back office holds.
//
// What is remembered lives as long as the process: a move sent without an answer before a restart is not looked
// for after it.
#include "app/model/cash/cash_values.h"

#include <QCoro/QCoroTask>
#include <QDateTime>
#include <QList>
#include <QObject>
#include <QString>
#include <optional>

struct BackOfficeFailure;

// One cash move as the back office books it: on the transactions of `recordId`, as a transaction of `kind`
// ("Cash In", "Cash Out", "Cash Transfer", "Cash Skim", "Cash Add", "Cash Remove", "Cash Audit") of `cents`.
struct CashMoveKey {
  QString recordId;
  QString kind;
  qint64 cents = 0;
  // For the cashier: "cash skim of $20.00".
  QString what() const;
  bool operator==(const CashMoveKey &) const = default;
};

class CashMoveCheck {
public:
  // How much earlier than the moment a move was sent a booking of it may be stamped: the back office's clock
  // may run behind this terminal's, and its display form of a time has whole minutes only.
  static constexpr qint64 kClockAllowanceSecs = 60;

  enum class Booked {
    Yes,     // a transaction of the move's kind and amount, booked since it was sent
    No,      // none so far
    Unknown, // the transactions could not be read
  };
  struct Look {
    Booked booked = Booked::Unknown;
    BookedCashMove found; // Yes: the transaction
    QString cause;        // Unknown: why
  };

  // The failure of a move's request says it may have reached the back office without its answer coming back
  // (its deadline passed, the connection dropped after sending): it may be booked.
  static bool mayBeBooked(const BackOfficeFailure &failure);

  // The move went at `sentAt` (this terminal's clock, UTC) without an answer.
  static void noteUnanswered(const CashMoveKey &move, const QDateTime &sentAt);
  // The move went at `sentAt` and the back office answered that it was done: a booking of it is no booking of a
  // later move of the same kind and amount.
  static void noteAnswered(const CashMoveKey &move, const QDateTime &sentAt);
  // When the same move went without an answer and has not been found since: the moment it was sent.
  static std::optional<QDateTime> unansweredSince(const CashMoveKey &move);
  static void forget(const CashMoveKey &move);
  // Tests: nothing remembered.
  static void forgetAll();

  // The transaction that books `move` sent at `sentAt`, among `rows` (the newest first or not): the earliest of
  // its kind and amount booked since (less the clock allowance), after the `answeredTwins` earliest ones (moves of
  // the same kind and amount answered as done in that time).
  static std::optional<BookedCashMove> bookingOf(const QList<BookedCashMove> &rows, const CashMoveKey &move,
                                                 const QDateTime &sentAt, int answeredTwins = 0);
  // Looks at the transactions of the move's safe or drawer.
  static QCoro::Task<Look> lookFor(QObject *context, CashMoveKey move, QDateTime sentAt);

  // A transaction as the cashier reads it: "SDT-0042 of Dec 15, 2026 4:35 PM".
  static QString shown(const BookedCashMove &transaction);
};
