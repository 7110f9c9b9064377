/*
 * Keeps one note per cash move in the "cashMoves" record box. A note holds the sending awaiting an
 * answer, earlier answered sendings and the disowned bookings. Each change goes through
 * changeNote, which reads, edits and writes the note in one update and removes it once nothing is
 * left in it. of() reads a note and marks it unreadable rather than failing. Answers older than
 * kAnsweredKeptSecs, counted back from each change's own time, are dropped at every sending,
 * answer or booking.
 */
#include "utils/local_storage/cash_move_notes.h"

#include "app/model/record_read_error.h"
#include "core/json.h"
#include "core/shown_text.h"
#include "utils/local_storage/record_store.h"

#include <QLoggingCategory>
#include <functional>

Q_LOGGING_CATEGORY(lcCashMoveNotes, "pos.cash.notes", QtInfoMsg)

namespace cash_move_notes {

namespace {

RecordBox cashMoveBox() { return RecordStore::box(QStringLiteral("cashMoves")); }

// Example: record "R1", kind "in", 1250 cents gives "R1|in|1250"; moves differing in any of the
// three get separate notes.
QString keyOf(const CashMoveKey &move) {
  return move.recordId + QLatin1Char('|') + move.kind + QLatin1Char('|') + QString::number(move.cents);
}

// Sendings answered longer ago than answers are kept leave the note.
void forgetOldAnswers(CashMoveNote &note, const QDateTime &now) {
  const QDateTime oldest = now.addSecs(-kAnsweredKeptSecs);
  // A sending with no answer time is aged by its send time. With 3600 s kept and now at 12:00, an
  // answer at 10:59 is dropped.
  note.answered.removeIf([&oldest](const CashMoveSending &s) { return s.answeredAt.value_or(s.sentAt) < oldest; });
}

// `fn` applied to the move's note in one transaction; a note left with nothing in it is removed.
bool changeNote(const CashMoveKey &move, const char *what, const std::function<void(CashMoveNote &)> &fn) {
  const QString key = keyOf(move);
  bool emptied = false;
  bool ok = cashMoveBox().update(key, [&](const Json &current) -> std::optional<Json> {
    // The key fields are set from the move every time, so the stored note always matches its key.
    CashMoveNote note = current.is_null() ? CashMoveNote{} : cash_move_note::read(current);
    note.recordId = move.recordId;
    note.kind = move.kind;
    note.cents = move.cents;
    fn(note);
    emptied = note.empty();
    if (emptied) return std::nullopt;
    return cash_move_note::write(note);
  });
  // The removal only follows a successful update; a failed removal makes the whole change report
  // false.
  if (ok && emptied) ok = cashMoveBox().remove(key);
  if (!ok)
    qCWarning(lcCashMoveNotes).noquote() << "the" << move.what() << "on" << shown_text::logged(move.recordId)
                                         << "could not be noted as" << what;
  return ok;
}

} // namespace

Noted of(const CashMoveKey &move) {
  Noted out;
  out.note.recordId = move.recordId;
  out.note.kind = move.kind;
  out.note.cents = move.cents;
  const RecordRead stored = cashMoveBox().read(keyOf(move));
  if (stored.status == RecordRead::Status::Absent) return out;
  if (stored.status == RecordRead::Status::Ok) {
    try {
      out.note = cash_move_note::read(stored.value);
      return out;
    } catch (const RecordReadError &e) {
      qCWarning(lcCashMoveNotes).noquote() << "the note of the" << move.what() << "on" << shown_text::logged(move.recordId)
                                           << "cannot be read:" << e.what();
    }
  }
  // Reached for any status other than Absent or Ok, or for an Ok value that cannot be read. The
  // note then holds only the key fields.
  out.readable = false;
  return out;
}

bool sending(const CashMoveKey &move, const CashMoveSending &sending) {
  return changeNote(move, "sent", [&sending](CashMoveNote &note) {
    forgetOldAnswers(note, sending.sentAt);
    // A new sending replaces any unanswered one without moving it to the answered list.
    note.unanswered = sending;
  });
}

bool answered(const CashMoveKey &move, const QDateTime &answeredAt) {
  return changeNote(move, "answered", [&answeredAt](CashMoveNote &note) {
    forgetOldAnswers(note, answeredAt);
    // Without a pending sending, only old answers are dropped, and the change still reports
    // success.
    if (!note.unanswered) return;
    CashMoveSending done = *note.unanswered;
    done.answeredAt = answeredAt;
    note.answered.append(done);
    note.unanswered.reset();
  });
}

bool booked(const CashMoveKey &move, const QString &booking, const QDateTime &at) {
  return changeNote(move, "booked", [&booking, &at](CashMoveNote &note) {
    forgetOldAnswers(note, at);
    if (!note.unanswered) return;
    CashMoveSending done = *note.unanswered;
    done.answeredAt = at;
    done.booking = booking;
    note.answered.append(done);
    note.unanswered.reset();
  });
}

bool disowned(const CashMoveKey &move, const QStringList &bookings) {
  return changeNote(move, "not this move's", [&bookings](CashMoveNote &note) {
    // Bookings already disowned are skipped, so the list keeps each booking once, in first-seen
    // order.
    for (const QString &b : bookings)
      if (!note.disowned.contains(b)) note.disowned.append(b);
  });
}

bool settled(const CashMoveKey &move) {
  // Drops the pending sending without recording an answer; a note left empty this way is removed.
  return changeNote(move, "settled", [](CashMoveNote &note) { note.unanswered.reset(); });
}

} // namespace cash_move_notes
