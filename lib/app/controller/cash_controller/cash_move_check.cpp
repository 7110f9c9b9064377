#include "app/controller/cash_controller/cash_move_check.h"

#include "app/model/back_office_reply.h"
#include "core/clock.h"
#include "core/money.h"
#include "core/shown_text.h"
#include "utils/repository/cash_repository.h"
#include "utils/repository/repository_calls.h"

#include <QLoggingCategory>
#include <algorithm>

Q_LOGGING_CATEGORY(lcCashMoveCheck, "pos.cash.check", QtInfoMsg)

namespace {

struct UnansweredMove {
  CashMoveKey move;
  QDateTime sentAt;
};

QList<UnansweredMove> &unansweredMoves() {
  static QList<UnansweredMove> moves;
  return moves;
}

// The moves answered as done in the last hour.
QList<UnansweredMove> &answeredMoves() {
  static QList<UnansweredMove> moves;
  return moves;
}

// "Cash Skim" and "cash-skim" and "CASH_SKIM" name the same kind.
QString kindWords(const QString &kind) {
  QString out;
  for (const QChar c : kind)
    if (c.isLetterOrNumber()) out += c.toLower();
  return out;
}

} // namespace

QString CashMoveKey::what() const {
  return kind.toLower() + QStringLiteral(" of $") + money::centsText(cents);
}

bool CashMoveCheck::mayBeBooked(const BackOfficeFailure &failure) { return repo::mayHaveBeenDone(failure); }

void CashMoveCheck::noteUnanswered(const CashMoveKey &move, const QDateTime &sentAt) {
  forget(move);
  unansweredMoves().append(UnansweredMove{move, sentAt});
  qCInfo(lcCashMoveCheck).noquote() << "the" << move.what() << "on" << shown_text::logged(move.recordId)
                                    << "went without an answer: it is looked for before it goes again";
}

std::optional<QDateTime> CashMoveCheck::unansweredSince(const CashMoveKey &move) {
  for (const UnansweredMove &m : unansweredMoves())
    if (m.move == move) return m.sentAt;
  return std::nullopt;
}

void CashMoveCheck::forget(const CashMoveKey &move) {
  unansweredMoves().removeIf([&move](const UnansweredMove &m) { return m.move == move; });
}

void CashMoveCheck::noteAnswered(const CashMoveKey &move, const QDateTime &sentAt) {
  const QDateTime hourAgo = QDateTime::currentDateTimeUtc().addSecs(-3600);
  answeredMoves().removeIf([&hourAgo](const UnansweredMove &m) { return m.sentAt < hourAgo; });
  answeredMoves().append(UnansweredMove{move, sentAt});
}

void CashMoveCheck::forgetAll() {
  unansweredMoves().clear();
  answeredMoves().clear();
}

std::optional<BookedCashMove> CashMoveCheck::bookingOf(const QList<BookedCashMove> &rows, const CashMoveKey &move,
                                                       const QDateTime &sentAt, int answeredTwins) {
  const QDateTime earliest = sentAt.addSecs(-kClockAllowanceSecs);
  const QString kind = kindWords(move.kind);
  QList<BookedCashMove> matching;
  for (const BookedCashMove &row : rows)
    if (kindWords(row.kind) == kind && row.cents == move.cents && row.at >= earliest) matching.append(row);
  std::stable_sort(matching.begin(), matching.end(),
                   [](const BookedCashMove &a, const BookedCashMove &b) { return a.at < b.at; });
  // The earliest bookings in that time are those of the twins the back office answered for.
  if (matching.size() <= answeredTwins) return std::nullopt;
  return matching.at(answeredTwins);
}

QCoro::Task<CashMoveCheck::Look> CashMoveCheck::lookFor(QObject *context, CashMoveKey move, QDateTime sentAt) {
  Look look;
  try {
    const Reply<QList<BookedCashMove>> rows = co_await CashRepository::bookedMoves(context, move.recordId);
    if (!rows) {
      look.cause = repo::failureCause(rows.failure());
      qCWarning(lcCashMoveCheck).noquote() << "the transactions could not be looked at:" << look.cause;
      co_return look;
    }
    const QDateTime earliest = sentAt.addSecs(-kClockAllowanceSecs);
    int twins = 0;
    for (const UnansweredMove &m : answeredMoves()) twins += m.move == move && m.sentAt >= earliest && m.sentAt <= sentAt;
    if (const std::optional<BookedCashMove> found = bookingOf(*rows, move, sentAt, twins)) {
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
