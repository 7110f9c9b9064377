#include "app/controller/cash_controller/cash_move_check.h"

#include "app/model/back_office_reply.h"
#include "app/model/customer/get_all_store_model.h"
#include "core/clock.h"
#include "core/shown_text.h"
#include "utils/repository/cash_repository.h"
#include "utils/repository/repository_calls.h"

#include <QLoggingCategory>
#include <algorithm>

Q_LOGGING_CATEGORY(lcCashMoveCheck, "pos.cash.check", QtInfoMsg)

namespace {

// "Cash Skim" and "cash-skim" and "CASH_SKIM" name the same kind.
QString kindWords(const QString &kind) {
  QString out;
  for (const QChar c : kind)
    if (c.isLetterOrNumber()) out += c.toLower();
  return out;
}

// A name the session holds, "" for none ("null" is how an absent device id reads).
QString sessionName(const QString &text) {
  const QString t = text.trimmed();
  return t == QLatin1String("null") ? QString() : t;
}

// Whether `booking` was booked from `from` up to `until`, each widened by the clock allowance.
bool bookedWithin(const BookedCashMove &booking, const QDateTime &from, const QDateTime &until) {
  return booking.at >= from.addSecs(-CashMoveCheck::kClockAllowanceSecs) &&
         booking.at <= until.addSecs(CashMoveCheck::kClockAllowanceSecs);
}

} // namespace

bool CashMoveCheck::mayBeBooked(const BackOfficeFailure &failure) { return repo::mayHaveBeenDone(failure); }

QDateTime CashMoveCheck::now() { return Clock::instance()->now().toUTC(); }

CashMoveSending CashMoveCheck::sendingNow() {
  CashMoveSending s;
  s.sentAt = now();
  s.deviceId = sessionName(getDeviceId());
  s.user = sessionName(getUsername());
  s.userId = sessionName(getSessionText(session_keys::uid));
  return s;
}

bool CashMoveCheck::couldBeFrom(const BookedCashMove &booking, const CashMoveSending &sending) {
  if (!booking.deviceId.isEmpty() && !sending.deviceId.isEmpty() && booking.deviceId != sending.deviceId) return false;
  if (booking.madeBy.isEmpty() || (sending.user.isEmpty() && sending.userId.isEmpty())) return true;
  const auto names = [&booking](const QString &who) {
    return !who.isEmpty() && booking.madeBy.compare(who, Qt::CaseInsensitive) == 0;
  };
  return names(sending.user) || names(sending.userId);
}

std::optional<BookedCashMove> CashMoveCheck::bookingOf(const QList<BookedCashMove> &rows, const CashMoveNote &note,
                                                       const QDateTime &lookedAt) {
  if (!note.unanswered) return std::nullopt;
  const QString kind = kindWords(note.kind);
  QList<BookedCashMove> matching;
  for (const BookedCashMove &row : rows)
    if (kindWords(row.kind) == kind && row.cents == note.cents) matching.append(row);
  std::stable_sort(matching.begin(), matching.end(),
                   [](const BookedCashMove &a, const BookedCashMove &b) { return a.at < b.at; });
  // Each move answered as done has its booking among them: the earliest one that could be its own.
  for (const CashMoveSending &done : note.answered) {
    const QDateTime until = done.answeredAt.value_or(lookedAt);
    const auto own = std::find_if(matching.begin(), matching.end(), [&](const BookedCashMove &row) {
      return bookedWithin(row, done.sentAt, until) && couldBeFrom(row, done);
    });
    if (own != matching.end()) matching.erase(own);
  }
  const CashMoveSending &sent = *note.unanswered;
  for (const BookedCashMove &row : matching)
    if (bookedWithin(row, sent.sentAt, lookedAt) && couldBeFrom(row, sent)) return row;
  return std::nullopt;
}

QCoro::Task<CashMoveCheck::Look> CashMoveCheck::lookFor(QObject *context, CashMoveNote note) {
  Look look;
  const CashMoveKey move{note.recordId, note.kind, note.cents};
  try {
    const Reply<QList<BookedCashMove>> rows = co_await CashRepository::bookedMoves(context, move.recordId);
    if (!rows) {
      look.cause = repo::failureCause(rows.failure());
      qCWarning(lcCashMoveCheck).noquote() << "the transactions could not be looked at:" << look.cause;
      co_return look;
    }
    // Whatever the back office booked by the time it answered is in the list.
    if (const std::optional<BookedCashMove> found = bookingOf(*rows, note, now())) {
      look.booked = Booked::Yes;
      look.found = *found;
      qCInfo(lcCashMoveCheck).noquote() << "the" << move.what() << "is booked as" << shown_text::logged(found->name);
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

QString CashMoveCheck::shown(const BookedCashMove &transaction) {
  const QString name = shown_text::neutralised(transaction.name).simplified().left(40);
  const QString when = transaction.at.toTimeZone(storeTimeZone()).toString(QStringLiteral("MMM d, yyyy h:mm AP"));
  return (name.isEmpty() ? QStringLiteral("a transaction") : name) + QStringLiteral(" of ") + when;
}
