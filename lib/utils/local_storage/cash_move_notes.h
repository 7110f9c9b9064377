#pragma once
// The notes of cash moves (box "cashMoves" of the record store, one value per safe or drawer, kind and amount;
// app/model/cash/cash_move_note.h). A move is noted as sent before it goes, and a note that cannot be written
// sends nothing; the note stays until the back office answers the move, refuses it, or the move is found booked,
// so a move sent without an answer is looked for before it goes again, also after a restart.
//
//   if (!cash_move_notes::sending(move, sending)) return;   // nothing goes
//   ... send ...
//   reply ? cash_move_notes::answered(move, now) : cash_move_notes::settled(move);
//   ... or, found booked by the look-up:   cash_move_notes::booked(move, "SDT-0042", now);
#include "app/model/cash/cash_move_note.h"

#include <QDateTime>
#include <QStringList>

namespace cash_move_notes {

// How long a move answered as done is kept: its booking may be listed among those a later move of the same kind
// and amount is looked for in.
inline constexpr qint64 kAnsweredKeptSecs = 3600;

// What is noted of a move: `readable` false when the stored note cannot be read (logged; left as it is).
struct Noted {
  bool readable = true;
  CashMoveNote note;
};
Noted of(const CashMoveKey &move);
// Before the move goes: noted as sent without an answer (in place of an earlier sending found not booked). False
// when it could not be written: nothing may be sent.
bool sending(const CashMoveKey &move, const CashMoveSending &sending);
// The back office answered the move noted as sent that it was done, at `answeredAt`: it is kept among the
// answered, not looked for any more. False when it could not be written (the note still says it is in doubt).
bool answered(const CashMoveKey &move, const QDateTime &answeredAt);
// The move noted as sent was found booked as the transaction `booking` (a key of CashMoveCheck::bookingKey), by
// the look-up or on the cashier's word, at `at`: it is kept among the answered with that booking, so a later
// move of the same kind and amount never takes that booking for its own. False when it could not be written.
bool booked(const CashMoveKey &move, const QString &booking, const QDateTime &at);
// The cashier said the transactions `bookings` (keys of CashMoveCheck::bookingKey) are not the move in doubt:
// they are never taken for it. False when it could not be written.
bool disowned(const CashMoveKey &move, const QStringList &bookings);
// The back office refused the move noted as sent, or it never left: no longer looked for. False when it could
// not be written.
bool settled(const CashMoveKey &move);

} // namespace cash_move_notes
