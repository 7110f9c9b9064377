/*
 * Decides whether a cash move whose sending got no answer was booked by the back office anyway.
 * sendingNow records when a move is sent and the device and user names it is sent under. lookFor
 * fetches the record's booked moves and passes them to bookingOf, which keeps bookings of the same
 * kind and amount, removes those claimed by moves answered as done, then looks in the unanswered
 * sending's time window for one whose maker is this terminal. makerOf compares device ids and
 * names, and bookingKey names a booking for claiming and disowning. The file also holds the
 * process-wide CashMoveQuestions pointer.
 */
#include "app/controller/cash_controller/cash_move_check.h"
#include "app/controller/cash_controller/cash_move_questions.h"

#include "app/controller/auth_controller/auth_controller.h"
#include "app/model/back_office_reply.h"
#include "app/model/customer/get_all_store_model.h"
#include "core/clock.h"
#include "core/registry.h"
#include "core/shown_text.h"
#include "utils/repository/cash_repository.h"
#include "utils/repository/repository_calls.h"

#include <QLoggingCategory>
#include <algorithm>

Q_LOGGING_CATEGORY(lcCashMoveCheck, "pos.cash.check", QtInfoMsg)

namespace {

// "Cash Skim" and "cash-skim" and "CASH_SKIM" name the same kind.
QString kindWords(const QString &kind) {
  // Only letters and digits are kept, lower-cased: all three spellings become "cashskim".
  QString out;
  for (const QChar c : kind)
    if (c.isLetterOrNumber()) out += c.toLower();
  return out;
}

// A name the session holds, "" for none ("null" is how an absent device id reads).
QString sessionName(const QString &text) {
  const QString t = text.trimmed();
  // Only the exact text "null", after trimming, reads as no name.
  return t == QLatin1String("null") ? QString() : t;
}

// Whether `booking` was booked from `from` up to `until`, each widened by the clock allowance.
bool bookedWithin(const BookedCashMove &booking, const QDateTime &from, const QDateTime &until) {
  // Both ends are inclusive, and each is moved outward by kClockAllowanceSecs to allow for clocks
  // that differ.
  return booking.at >= from.addSecs(-CashMoveCheck::kClockAllowanceSecs) &&
         booking.at <= until.addSecs(CashMoveCheck::kClockAllowanceSecs);
}

} // namespace

bool CashMoveCheck::mayBeBooked(const BackOfficeFailure &failure) { return repo::mayHaveBeenDone(failure); }

// Times are taken in UTC, so they compare directly with booking times.
QDateTime CashMoveCheck::now() { return Clock::instance()->now().toUTC(); }

CashMoveSending CashMoveCheck::sendingNow() {
  CashMoveSending s;
  s.sentAt = now();
  s.deviceId = sessionName(getDeviceId());
  s.user = sessionName(getUsername());
  s.userId = sessionName(getSessionText(session_keys::uid));
  // The signed-in user's record: the back office may name the maker of a booking by any of its names.
  const AuthenticationController *auth = Get::tryFind<AuthenticationController>();
  if (const std::optional<SignedInUser> user = auth ? auth->currentUser() : std::nullopt) {
    // The record's id is used only when the session held no user id.
    if (s.userId.isEmpty()) s.userId = sessionName(user->id);
    for (const std::optional<QString> &name :
         {std::optional<QString>(user->username), user->name, user->email, std::optional<QString>(user->id)}) {
      const QString n = sessionName(name.value_or(QString()));
      const auto same = [&n](const QString &other) { return other.compare(n, Qt::CaseInsensitive) == 0; };
      // A name is skipped when empty or already held in any letter case, so a username that
      // differs from the session user only in case is not added twice.
      if (n.isEmpty() || same(s.user) || same(s.userId) || std::any_of(s.aliases.begin(), s.aliases.end(), same))
        continue;
      s.aliases.append(n);
    }
  }
  return s;
}

CashMoveCheck::Maker CashMoveCheck::makerOf(const BookedCashMove &booking, const CashMoveSending &sending) {
  // Only two known, differing device ids decide Another; a missing id on either side leaves the
  // names to decide.
  if (!booking.deviceId.isEmpty() && !sending.deviceId.isEmpty() && booking.deviceId != sending.deviceId)
    return Maker::Another;
  QStringList names = sending.aliases;
  names << sending.user << sending.userId;
  names.removeAll(QString());
  const QString madeBy = booking.madeBy.trimmed();
  // With no maker on the booking, or no name known here, the booking is taken as this terminal's.
  if (madeBy.isEmpty() || names.isEmpty()) return Maker::This;
  for (const QString &name : names)
    if (madeBy.compare(name, Qt::CaseInsensitive) == 0) return Maker::This;
  return Maker::Unknown;
}

QString CashMoveCheck::bookingKey(const BookedCashMove &booking) {
  // Bookings without a name are keyed by "@" plus their UTC time to the millisecond, so two
  // unnamed bookings in the same millisecond share a key.
  return !booking.name.isEmpty() ? booking.name : QStringLiteral("@") + booking.at.toUTC().toString(Qt::ISODateWithMs);
}

CashMoveCheck::Match CashMoveCheck::bookingOf(const QList<BookedCashMove> &rows, const CashMoveNote &note,
                                              const QDateTime &lookedAt) {
  Match match;
  // Without an unanswered sending there is nothing to look for, and the match stays empty.
  if (!note.unanswered) return match;
  const QString kind = kindWords(note.kind);
  QList<BookedCashMove> matching;
  for (const BookedCashMove &row : rows)
    if (kindWords(row.kind) == kind && row.cents == note.cents && !note.disowned.contains(bookingKey(row)))
      matching.append(row);
  // Earliest first; bookings at the same time keep the back office's order, so the same input
  // always claims the same rows.
  std::stable_sort(matching.begin(), matching.end(),
                   [](const BookedCashMove &a, const BookedCashMove &b) { return a.at < b.at; });
  // The moves found booked took the transaction they were found as.
  for (const CashMoveSending &done : note.answered)
    if (!done.booking.isEmpty())
      matching.removeIf([&done](const BookedCashMove &row) { return bookingKey(row) == done.booking; });
  // Each move answered as done has its booking among the rest: the earliest one that could be its own, else the
  // earliest whose maker the terminal cannot tell (a back office that books every move as one user).
  for (const CashMoveSending &done : note.answered) {
    if (!done.booking.isEmpty()) continue;
    // A done move with no answer time is bounded by the look time instead.
    const QDateTime until = done.answeredAt.value_or(lookedAt);
    const auto taken = [&](Maker maker) {
      return std::find_if(matching.begin(), matching.end(), [&](const BookedCashMove &row) {
        return bookedWithin(row, done.sentAt, until) && makerOf(row, done) == maker;
      });
    };
    auto own = taken(Maker::This);
    // For example, if a done move finds no booking of its own in its window, it claims the
    // earliest one whose maker is Unknown, and that booking can no longer be the unanswered
    // move's.
    if (own == matching.end()) own = taken(Maker::Unknown);
    if (own != matching.end()) matching.erase(own);
  }
  const CashMoveSending &sent = *note.unanswered;
  for (const BookedCashMove &row : matching) {
    // The unanswered move's window runs from its sending to the look.
    if (!bookedWithin(row, sent.sentAt, lookedAt)) continue;
    const Maker maker = makerOf(row, sent);
    if (maker == Maker::This) {
      match.own = row;
      // The first booking of this terminal's own wins and drops every unclear booking gathered
      // before it; bookings of another device are passed over.
      match.unclear.clear();
      return match;
    }
    if (maker == Maker::Unknown) match.unclear.append(row);
  }
  return match;
}

QCoro::Task<CashMoveCheck::Look> CashMoveCheck::lookFor(QObject *context, CashMoveNote note) {
  Look look;
  const CashMoveKey move{note.recordId, note.kind, note.cents};
  try {
    const Reply<QList<BookedCashMove>> rows = co_await CashRepository::bookedMoves(context, move.recordId);
    if (!rows) {
      // On a failed request only the cause is set, and the booked state stays as Look starts it.
      look.cause = repo::failureCause(rows.failure());
      qCWarning(lcCashMoveCheck).noquote() << "the transactions could not be looked at:" << look.cause;
      co_return look;
    }
    // Whatever the back office booked by the time it answered is in the list.
    const Match match = bookingOf(*rows, note, now());
    if (match.own) {
      look.booked = Booked::Yes;
      look.found = *match.own;
      qCInfo(lcCashMoveCheck).noquote() << "the" << move.what() << "is booked as" << shown_text::logged(match.own->name);
    } else if (!match.unclear.isEmpty()) {
      look.booked = Booked::Unattributed;
      look.unclear = match.unclear;
      qCInfo(lcCashMoveCheck).noquote() << "the" << move.what() << "may be booked as"
                                        << shown_text::logged(match.unclear.first().name) << "by another maker's name";
    } else {
      look.booked = Booked::No;
      qCInfo(lcCashMoveCheck).noquote() << "the" << move.what() << "is not booked so far";
    }
  } catch (const std::exception &e) {
    look.cause = QString::fromUtf8(e.what());
    qCWarning(lcCashMoveCheck).noquote() << "the transactions could not be looked at:" << shown_text::logged(look.cause);
  }
  co_return look;
}

QString CashMoveCheck::shownMaker(const BookedCashMove &transaction) {
  return shown_text::brief(transaction.madeBy, 60);
}

QString CashMoveCheck::shown(const BookedCashMove &transaction) {
  // The name is made neutral, its whitespace collapsed and cut to 40 characters; the time is shown
  // in the store's time zone.
  const QString name = shown_text::neutralised(transaction.name).simplified().left(40);
  const QString when = transaction.at.toTimeZone(storeTimeZone()).toString(QStringLiteral("MMM d, yyyy h:mm AP"));
  return (name.isEmpty() ? QStringLiteral("a transaction") : name) + QStringLiteral(" of ") + when;
}

namespace {
// Null until setInstance is called, and instance returns it as it stands.
CashMoveQuestions *g_cashMoveQuestions = nullptr;
} // namespace

CashMoveQuestions *CashMoveQuestions::instance() { return g_cashMoveQuestions; }
void CashMoveQuestions::setInstance(CashMoveQuestions *questions) { g_cashMoveQuestions = questions; }
