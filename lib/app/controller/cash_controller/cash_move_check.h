#pragma once
// A cash move (cash in or out, a transfer, a skim, cash added to or taken from the safe, an audit) carries no
// reference the back office could recognise it by: a move whose answer did not come by its deadline may still be
// booked there, and sending it again would book it twice. So a move is noted before it goes (the record store's
// cash move notes, utils/local_storage/cash_move_notes.h, which survive a restart), and before a move noted as
// sent without an answer goes again, the transactions of its safe or drawer are looked at. A transaction is that
// move only when it could be: of its kind and amount, booked from its sending (less the clock allowance) up to
// the look-up, from its device and by its user where the back office names them, and not the booking of the same
// move answered as done meanwhile. The look-up also runs at once after the deadline, to tell the cashier what the
// back office holds.
#include "app/model/cash/cash_move_note.h"
#include "app/model/cash/cash_values.h"

#include <QCoro/QCoroTask>
#include <QDateTime>
#include <QList>
#include <QObject>
#include <QString>
#include <optional>

struct BackOfficeFailure;

class CashMoveCheck {
public:
  // How far a booking's time may stand from this terminal's clock and still be the move's: the back office's
  // clock may run behind or ahead of this terminal's, and its display form of a time has whole minutes only.
  static constexpr qint64 kClockAllowanceSecs = 60;

  enum class Booked {
    Yes,     // a transaction that could be the move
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

  // A sending of a move now: this terminal's clock (UTC), its device and the signed-in user.
  static CashMoveSending sendingNow();
  // Now on this terminal's clock, UTC.
  static QDateTime now();

  // Whether `booking` could have been made by `sending`: where the back office names the device or the user that
  // made it, they are the sending's (the user by its name or id, in any case); a booking that names neither may
  // be anyone's.
  static bool couldBeFrom(const BookedCashMove &booking, const CashMoveSending &sending);
  // The transaction that books the move noted as sent without an answer in `note`, among `rows` (in any order),
  // looked up at `lookedAt`: the earliest of its kind and amount that could be from its sending and was booked
  // from its sending up to the look-up (each widened by the clock allowance), after the bookings of the moves
  // answered as done (each takes the earliest one that could be its own). None when the note holds no such move.
  static std::optional<BookedCashMove> bookingOf(const QList<BookedCashMove> &rows, const CashMoveNote &note,
                                                 const QDateTime &lookedAt);
  // Looks at the transactions of the move's safe or drawer for the move in doubt in `note`.
  static QCoro::Task<Look> lookFor(QObject *context, CashMoveNote note);

  // A transaction as the cashier reads it: "SDT-0042 of Dec 15, 2026 4:35 PM".
  static QString shown(const BookedCashMove &transaction);
};
