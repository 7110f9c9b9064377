#pragma once
// What this terminal notes of a cash move before it goes. A cash move carries no reference the back office
// could recognise it by: one sent without an answer is looked for in its safe's or drawer's transactions before
// the same move goes again, so what is needed for that look-up (when it went, from which device, by which user,
// and the same moves answered as done meanwhile) is kept in the record store (utils/local_storage/
// cash_move_notes.h) and survives a restart. Read and written by one table of keys; a value of the wrong kind
// throws RecordReadError naming the key.
#include "core/json_fwd.h"

#include <QDateTime>
#include <QList>
#include <QString>
#include <QStringList>
#include <QtGlobal>
#include <optional>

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

// One sending of a cash move: when it went (this terminal's clock, UTC), from which device and by which user,
// and when the back office answered that it was done.
struct CashMoveSending {
  QDateTime sentAt;                    // "sent_at"
  std::optional<QDateTime> answeredAt; // "answered_at": none while no answer came
  QString deviceId;                    // "device_id": this terminal's ("" when it has none)
  QString user;                        // "user": the signed-in user's name ("" when none)
  QString userId;                      // "user_id": that user's id ("" when none)
  // "user_aliases": the other names the session knew that user by (its record's user name and name, its
  // e-mail): a back office may name the maker of a booking by any of them.
  QStringList aliases;
  // "booking": the transaction it was booked as, when that is known (the look-up found it, or the cashier took
  // it as this move's); "" when the back office only answered that it was done.
  QString booking;
  bool operator==(const CashMoveSending &) const = default;
};

// What is noted of one cash move (one safe or drawer, kind and amount).
struct CashMoveNote {
  QString recordId; // "safe_drawer_id"
  QString kind;     // "kind"
  qint64 cents = 0; // "cents"
  // "unanswered": the sending that went without an answer and was not found booked since; none when no such
  // move is in doubt.
  std::optional<CashMoveSending> unanswered;
  // "answered": the sendings of the last hour the back office answered as done, oldest first: their bookings
  // are no booking of the move in doubt.
  QList<CashMoveSending> answered;
  // "not_this_move": the transactions the cashier said are not the move in doubt (bookingKey of each): never
  // taken for it again. Kept while the note is.
  QStringList disowned;

  bool empty() const { return !unanswered && answered.isEmpty(); }
  bool operator==(const CashMoveNote &) const = default;
};

namespace cash_move_note {

CashMoveNote read(const Json &stored);
Json write(const CashMoveNote &note);

} // namespace cash_move_note
