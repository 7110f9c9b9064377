#pragma once
// A cash move (cash in or out, a transfer, a skim, cash added to or taken from the safe, an audit) carries no
// reference the back office could recognise it by: a move whose answer did not come by its deadline may still be
// booked there, and sending it again would book it twice. So a move is noted before it goes (the record store's
// cash move notes, utils/local_storage/cash_move_notes.h, which survive a restart), and before a move noted as
// sent without an answer goes again, the transactions of its safe or drawer are looked at. A transaction is that
// move only when it could be: of its kind and amount, booked from its sending (less the clock allowance) up to
// the look-up, from its device and by its user (under any name the session knew the user by) where the back
// office names them, and not a booking already taken by the same move answered or found booked before. A
// transaction of that kind, amount and time that names a maker the terminal does not know (another user, or a
// service user the back office books every move as) cannot be told from the move: it is shown to the cashier,
// who says whether it is theirs, before anything goes again. The look-up also runs at once after the deadline,
// to tell the cashier what the back office holds.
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
    Yes,          // a transaction that is the move's
    Unattributed, // none is, but some of its kind, amount and time name a maker the terminal cannot tell is its
    No,           // none so far
    Unknown,      // the transactions could not be read
  };
  struct Look {
    Booked booked = Booked::Unknown;
    BookedCashMove found;             // Yes: the transaction
    QList<BookedCashMove> unclear;    // Unattributed: those transactions, earliest first
    QString cause;                    // Unknown: why
  };

  // Whose a booking of a move's kind, amount and time is, as far as the terminal can tell.
  enum class Maker {
    This,    // the sending's: its device and user where named (or it names neither)
    Another, // another device's
    Unknown, // names a user that is none of the sending's names: another user, or one the back office books as
  };
  // What the look-up makes of the transactions for a move in doubt.
  struct Match {
    std::optional<BookedCashMove> own;
    QList<BookedCashMove> unclear;
  };

  // The failure of a move's request says it may have reached the back office without its answer coming back
  // (its deadline passed, the connection dropped after sending): it may be booked.
  static bool mayBeBooked(const BackOfficeFailure &failure);

  // A sending of a move now: this terminal's clock (UTC), its device and the signed-in user.
  static CashMoveSending sendingNow();
  // Now on this terminal's clock, UTC.
  static QDateTime now();

  // Whose `booking` is for `sending`: another device's where both name a device and they differ; the sending's
  // where the booking names no user, or one of the sending's names for its user (login, id, record name, e-mail;
  // in any case), or the sending knows no name; otherwise unknown.
  static Maker makerOf(const BookedCashMove &booking, const CashMoveSending &sending);
  // A transaction as the notes keep it: its number, or its time where it has none.
  static QString bookingKey(const BookedCashMove &booking);
  // The transactions of the move noted as sent without an answer in `note`, among `rows` (in any order), looked
  // up at `lookedAt`. Only those of its kind and amount booked from its sending up to the look-up (each widened
  // by the clock allowance) count, less the ones the cashier said are not this move's and the ones taken by the
  // same moves answered or found booked before: each of those takes the transaction it was found as, else the
  // earliest one that could be its own, else the earliest whose maker is unknown. `own` is the earliest left
  // that is this sending's; `unclear`, when there is none, those left whose maker is unknown.
  static Match bookingOf(const QList<BookedCashMove> &rows, const CashMoveNote &note, const QDateTime &lookedAt);
  // Looks at the transactions of the move's safe or drawer for the move in doubt in `note`.
  static QCoro::Task<Look> lookFor(QObject *context, CashMoveNote note);

  // A transaction as the cashier reads it: "SDT-0042 of Dec 15, 2026 4:35 PM".
  static QString shown(const BookedCashMove &transaction);
  // Who made it, as the back office names them ("" when it names no one), for the cashier.
  static QString shownMaker(const BookedCashMove &transaction);
};
