#include "app/controller/cash_controller/safe_drawer_state.h"

#include "app/controller/cash_controller/cash_controller.h"
#include "app/controller/cash_controller/cash_move_check.h"
#include "app/controller/cash_controller/cash_move_questions.h"
#include "app/controller/home_controller/home_screen_controller.h"
#include "app/model/customer/get_all_store_model.h"
#include "core/clock.h"
#include "core/common_method.h"
#include "core/navigator.h"
#include "core/registry.h"
#include "core/shown_text.h"
#include "core/task.h"
#include "utils/local_storage/cash_move_notes.h"
#include "utils/local_storage/disk_space.h"
#include "utils/repository/cash_amount_line.h"
#include "utils/repository/cash_repository.h"
#include "utils/repository/repository_calls.h"

#include <QLoggingCategory>
#include <QTimer>
#include <functional>

Q_LOGGING_CATEGORY(lcSafeVisit, "pos.cash.safe", QtInfoMsg)

namespace {
void visitToast(QObject *context, const QString &message, const QString &title, bool success) {
  CommonMethod::showToastUsingDefaultSystem(context, message, title,
                                            success ? QStringLiteral("success") : QStringLiteral("error"));
}
void visitBack() {
  if (Navigator *nav = Navigator::instance()) nav->back();
}
BackOfficeFailure noReplyFailure() { return BackOfficeFailure{}; }

QCoro::Task<Reply<Accepted>> noReplyTask() { co_return noReplyFailure(); }

// The total of a count as the back office books it: every row's amount.
qint64 countedCents(const QList<DrawerAmount> &rows) {
  qint64 total = 0;
  for (const DrawerAmount &row : rows) total += sale::parseAmount(row.amount).value_or(0);
  return total;
}

// The title of a move the back office did not confirm (no answer, or not sent again until it can be looked for).
QString notConfirmedTitle() { return QStringLiteral("Not confirmed by the back office"); }

// What sending a cash move came to.
struct MoveSent {
  Reply<Accepted> reply = noReplyFailure();
  // No answer came, but the back office's transactions hold the move: it counts as done, and is not sent again.
  bool booked = false;
  // What the cashier reads instead of the action's own words: the move was found booked, or it was sent without
  // an answer (or not sent again, or not sent at all) and why is said.
  QString told;
  // The title of `told` when the move was not done; empty: notConfirmedTitle().
  QString title;
};

// The words after a move done (answered, or found booked) when this terminal could not note that: its note still
// says it is in doubt, so the next move of the same kind and amount is looked for first and may be taken for it.
QString notNotedDone(const CashMoveKey &move, int fullBefore) {
  return QStringLiteral(" ") + disk_space::explained(QStringLiteral("This terminal could not note that"), fullBefore) +
         QStringLiteral(". Until it can, the next ") + move.what() +
         QStringLiteral(" may be taken for this one and not be sent.");
}

// A transaction the terminal cannot tell is the move, as the cashier reads it: "SDT-0042 of Dec 15, 2026 4:35 PM,
// booked by pos-service".
QString unclearBooking(const BookedCashMove &booking) {
  const QString who = CashMoveCheck::shownMaker(booking);
  return CashMoveCheck::shown(booking) + (who.isEmpty() ? QString() : QStringLiteral(", booked by ") + who);
}

// The question about one transaction the terminal cannot tell is the earlier sending of `move`.
CashMoveQuestions::Question whoseBooking(const CashMoveKey &move, const CashMoveSending &sent,
                                         const BookedCashMove &booking) {
  CashMoveQuestions::Question q;
  q.move = move;
  q.booking = booking;
  q.title = QStringLiteral("Is this ") + move.what() + QStringLiteral(" yours?");
  q.text = QStringLiteral("The earlier ") + move.what() + QStringLiteral(" went at ") +
           sent.sentAt.toTimeZone(storeTimeZone()).toString(QStringLiteral("h:mm AP")) +
           QStringLiteral(" without an answer. The back office holds one that this terminal cannot tell is it: ") +
           unclearBooking(booking) + QStringLiteral(". If it is yours, yours is not sent again.");
  return q;
}

// Sends a cash move, unless the same move went earlier without an answer and the back office's transactions now
// hold it (or cannot be read: then nothing goes). The move is noted before it goes (a note that cannot be written
// sends nothing); a move whose answer does not come stays noted and is looked for at once in the transactions of
// its safe or drawer, and again before it goes again, after a restart too. A transaction found as the move is
// noted as its booking, so the next same move never takes it for its own. A transaction of its kind, amount and
// time that names a maker the terminal does not know is shown to the cashier before anything goes again: theirs,
// it is the move's booking; not theirs, it is never taken for the move, and the move goes.
QCoro::Task<MoveSent> sendCashMove(QObject *context, CashMoveKey move,
                                   std::function<QCoro::Task<Reply<Accepted>>()> send) {
  MoveSent out;
  const int fullBefore = disk_space::fullCount();
  const cash_move_notes::Noted noted = cash_move_notes::of(move);
  if (!noted.readable) {
    out.told = QStringLiteral("This terminal cannot read what it noted of an earlier ") + move.what() +
               QStringLiteral(", so this one was not sent: the earlier one may be booked. Check the transactions.");
    out.title = QStringLiteral("Not sent");
    co_return out;
  }
  CashMoveNote note = noted.note;
  if (note.unanswered) {
    QCoro::Task<CashMoveCheck::Look> looking = CashMoveCheck::lookFor(context, note);
    const CashMoveCheck::Look look = co_await std::move(looking);
    if (look.booked == CashMoveCheck::Booked::Yes) {
      out.reply = Accepted{};
      out.booked = true;
      out.told = QStringLiteral("The back office booked the earlier ") + move.what() + QStringLiteral(" (") +
                 CashMoveCheck::shown(look.found) + QStringLiteral("): it was not sent again.");
      if (!cash_move_notes::booked(move, CashMoveCheck::bookingKey(look.found), CashMoveCheck::now()))
        out.told += notNotedDone(move, fullBefore);
      co_return out;
    }
    if (look.booked == CashMoveCheck::Booked::Unknown) {
      out.told = QStringLiteral("The back office's transactions could not be looked at, so the ") + move.what() +
                 QStringLiteral(" was not sent again: the earlier one may be booked. Try again in a moment.");
      co_return out;
    }
    if (look.booked == CashMoveCheck::Booked::Unattributed) {
      // The cashier says, one transaction at a time, whether it is theirs; nothing goes before every one is
      // answered.
      QStringList notMine;
      for (const BookedCashMove &booking : look.unclear) {
        CashMoveQuestions::Answer answer = CashMoveQuestions::Answer::Undecided;
        if (CashMoveQuestions *questions = CashMoveQuestions::instance()) {
          try {
            QCoro::Task<CashMoveQuestions::Answer> asking =
                questions->askWhoseBooking(whoseBooking(move, *note.unanswered, booking));
            answer = co_await std::move(asking);
          } catch (const std::exception &e) {
            qCWarning(lcSafeVisit) << "the question about a booking failed:" << e.what();
          }
        }
        if (answer == CashMoveQuestions::Answer::SendMine) {
          notMine.append(CashMoveCheck::bookingKey(booking));
          continue;
        }
        if (!notMine.isEmpty()) cash_move_notes::disowned(move, notMine);
        if (answer == CashMoveQuestions::Answer::Mine) {
          qCInfo(lcSafeVisit).noquote() << "the earlier" << move.what() << "is taken as booked as"
                                        << shown_text::logged(booking.name) << "on the cashier's word";
          out.reply = Accepted{};
          out.booked = true;
          out.told = QStringLiteral("The earlier ") + move.what() + QStringLiteral(" is taken as booked (") +
                     CashMoveCheck::shown(booking) + QStringLiteral("), as you said: it was not sent again.");
          if (!cash_move_notes::booked(move, CashMoveCheck::bookingKey(booking), CashMoveCheck::now()))
            out.told += notNotedDone(move, fullBefore);
          co_return out;
        }
        out.told = QStringLiteral("Nothing was sent: the back office holds a ") + move.what() +
                   QStringLiteral(" (") + unclearBooking(booking) +
                   QStringLiteral(") that may be the earlier one. Send it again to say whether it is yours.");
        out.title = QStringLiteral("Not sent");
        co_return out;
      }
      if (!cash_move_notes::disowned(move, notMine)) {
        out.told = disk_space::explained(QStringLiteral("This terminal could not note that the bookings you saw are not"
                                                        " yours, so the ") +
                                             move.what() + QStringLiteral(" was not sent"),
                                         fullBefore) +
                   QLatin1Char('.');
        out.title = QStringLiteral("Not sent");
        co_return out;
      }
      note.disowned += notMine;
      qCInfo(lcSafeVisit).noquote() << "the cashier says the earlier" << move.what() << "is not booked: it is sent again";
    } else {
      qCInfo(lcSafeVisit).noquote() << "the earlier" << move.what() << "is not booked: it is sent again";
    }
  }
  note.unanswered = CashMoveCheck::sendingNow();
  if (!cash_move_notes::sending(move, *note.unanswered)) {
    out.told = disk_space::explained(QStringLiteral("This terminal could not note the ") + move.what() +
                                         QStringLiteral(" before sending it, so it was not sent"),
                                     fullBefore) +
               QLatin1Char('.');
    out.title = QStringLiteral("Not sent");
    co_return out;
  }
  try {
    QCoro::Task<Reply<Accepted>> sending = send();
    out.reply = co_await std::move(sending);
  } catch (const std::exception &e) {
    qCWarning(lcSafeVisit) << "the cash request failed:" << e.what();
  }
  if (!out.reply)
    qCWarning(lcSafeVisit).noquote() << "the" << move.what() << "was not done: status"
                                     << out.reply.failure().status.value_or(0) << shown_text::logged(out.reply.failure().transportError);
  if (out.reply) {
    // Done. Were this not noted, the next same move would be looked for and this one's booking taken for it.
    if (!cash_move_notes::answered(move, CashMoveCheck::now()))
      out.told = QStringLiteral("The back office took the ") + move.what() + QLatin1Char('.') + notNotedDone(move, fullBefore);
    co_return out;
  }
  if (!CashMoveCheck::mayBeBooked(out.reply.failure())) {
    // Refused, or never sent: nothing to look for. A note left behind only makes the next same move look first.
    if (!cash_move_notes::settled(move))
      qCInfo(lcSafeVisit).noquote() << "the next" << move.what() << "is looked for before it goes";
    co_return out;
  }
  // It went and no answer came: the back office may book it still. Its transactions say what it holds now.
  qCInfo(lcSafeVisit).noquote() << "the" << move.what() << "on" << shown_text::logged(move.recordId)
                                << "went without an answer: it is looked for before it goes again";
  const QString cause = repo::failureCause(out.reply.failure());
  QCoro::Task<CashMoveCheck::Look> looking = CashMoveCheck::lookFor(context, note);
  const CashMoveCheck::Look look = co_await std::move(looking);
  switch (look.booked) {
  case CashMoveCheck::Booked::Yes:
    out.reply = Accepted{};
    out.booked = true;
    out.told = cause + QStringLiteral(" It booked the ") + move.what() + QStringLiteral(" all the same (") +
               CashMoveCheck::shown(look.found) + QStringLiteral("): do not send it again.");
    if (!cash_move_notes::booked(move, CashMoveCheck::bookingKey(look.found), CashMoveCheck::now()))
      out.told += notNotedDone(move, fullBefore);
    break;
  case CashMoveCheck::Booked::Unattributed:
    out.told = cause + QStringLiteral(" It holds a ") + move.what() + QStringLiteral(" that this terminal cannot tell is"
                                                                                      " this one (") +
               unclearBooking(look.unclear.first()) +
               QStringLiteral("). Before it goes again, you are asked whether that one is yours.");
    break;
  case CashMoveCheck::Booked::No:
    out.told = cause + QStringLiteral(" It has not booked the ") + move.what() +
               QStringLiteral(" so far. You may send it again: the terminal first looks whether it was booked"
                              " meanwhile.");
    break;
  case CashMoveCheck::Booked::Unknown:
    out.told = cause + QStringLiteral(" It may have booked the ") + move.what() +
               QStringLiteral(": before it goes again, the terminal looks at the transactions.");
    break;
  }
  co_return out;
}

// What a count the back office took writes on this terminal is the drawer's state (which drawer this device
// holds). A disk found full since `fullBefore` is named with what to do: the count itself is at the back
// office, but this terminal would not remember the drawer after a restart.
void saveDrawerStateAfterCount(CashController &cash, int fullBefore) {
  if (cash.saveDrawerState()) return;
  qCWarning(lcSafeVisit) << "the drawer's state was not saved on this terminal";
  if (disk_space::fullCount() == fullBefore) return;
  visitToast(nullptr, disk_space::explained(QStringLiteral("This terminal could not save the drawer's state"), fullBefore),
             QStringLiteral("Not saved on this terminal"), false);
}

// Reloads the drawer list after a count the back office took, saves the drawer's state, and after a drawer's
// cash-in opens the home screen on Sales.
QCoro::Task<void> reloadAfterCount(QPointer<CashController> cash, QPointer<HomeScreenController> home, bool toSales,
                                   int fullBefore) {
  co_await cash->initDrawerListData(nullptr);
  if (!cash) co_return;
  saveDrawerStateAfterCount(*cash, fullBefore);
  if (!toSales) co_return;
  if (home) home->pageIndex = 0;
  if (Navigator *nav = Navigator::instance()) nav->replaceAll(QStringLiteral("/home"));
}
} // namespace

SafeDrawerState::SafeDrawerState(bool isSafe, QString id, QObject *context, QObject *parent)
    : QObject(parent), m_cash(Get::find<CashController>()), m_home(Get::find<HomeScreenController>()),
      m_context(context), m_isSafe(isSafe), m_id(std::move(id)) {}

QCoro::Task<void> SafeDrawerState::loadDetails() {
  QPointer<SafeDrawerState> self(this);
  try {
    const Reply<SafeDrawerDetails> reply = co_await CashRepository::details(context(), m_id);
    if (!self) co_return;
    if (!reply) throw std::runtime_error("the reply has no safe or drawer");
    m_details = *reply;
    if (m_cash && m_cash->anyMyDrawerOpen()) m_deviceHasOpen = true;
    const QString openedBy = m_details->openedByDeviceId;
    m_actionsAllowed = m_deviceHasOpen ? (openedBy.isEmpty() || openedBy == getDeviceId()) : !isOpen();
    Q_EMIT detailsLoaded();
  } catch (const std::exception &e) {
    qCWarning(lcSafeVisit) << "safe drawer details loading error" << e.what();
  }
}

QCoro::Task<void> SafeDrawerState::submitCount(bool closing) {
  if (busy()) co_return;
  busy = true; // before the first wait: a second tap finds it set
  QPointer<SafeDrawerState> self(this);
  QPointer<CashController> cash = m_cash;
  QPointer<HomeScreenController> home = m_home; // the page and this visit may be gone once the reply is in
  const QString kind = m_isSafe ? QStringLiteral("Safe") : QStringLiteral("Drawer");
  const bool safe = m_isSafe;
  const int fullBefore = disk_space::fullCount();
  const QString id = m_id;
  QObject *ctx = context();
  const CashMoveKey move{id, closing ? QStringLiteral("Cash Out") : QStringLiteral("Cash In"),
                         cash ? countedCents(cash->countRows()) : 0};
  const std::function<QCoro::Task<Reply<Accepted>>()> send = [cash, closing, ctx, id]() -> QCoro::Task<Reply<Accepted>> {
    if (!cash) return noReplyTask();
    if (closing) return cash->closeDrawer(ctx, cash->countRows(), id);
    return CashRepository::cashIn(ctx, CashController::toCountRows(cash->countRows()), id);
  };
  QCoro::Task<MoveSent> sending = sendCashMove(ctx, move, send);
  const MoveSent sent = co_await std::move(sending);
  const Reply<Accepted> &reply = sent.reply;
  if (cash) cash->resetCashInputs();
  visitBack();
  if (reply) {
    visitToast(nullptr,
               !sent.told.isEmpty() ? sent.told
                                    : kind + QLatin1Char(' ') + (closing ? QStringLiteral("closed") : QStringLiteral("opened")) +
                                          QStringLiteral(" successfully"),
               QStringLiteral("Success!"), true);
    visitBack();
    QTimer::singleShot(kReloadDelayMs, cash, [cash, home, safe, closing, fullBefore] {
      if (!cash) return;
      const bool toSales = !(safe || closing);
      startTask(reloadAfterCount(cash, home, toSales, fullBefore), toSales ? "drawer opened" : "drawer list load");
      if (!toSales) visitBack();
    });
    if (cash) startTask(cash->openCashDrawer(nullptr), "drawer kick");
  } else if (!sent.told.isEmpty()) {
    visitToast(nullptr, sent.told, sent.title.isEmpty() ? notConfirmedTitle() : sent.title, false);
  } else if (!reply.failure().message.isEmpty()) {
    visitToast(nullptr, reply.failure().message,
               closing ? QStringLiteral("Could not close drawer") : QStringLiteral("Could not open drawer"), false);
  } else {
    visitToast(nullptr, closing ? QStringLiteral("Could not close drawer") : QStringLiteral("Could not open drawer"),
               closing ? QStringLiteral("Error in closing drawer!") : QStringLiteral("Error in open drawer!"), false);
  }
  if (self) {
    self->busy = false;
    Q_EMIT self->requestFinished();
  }
}

QCoro::Task<void> SafeDrawerState::linkDevice() {
  QPointer<SafeDrawerState> self(this);
  const Reply<Accepted> reply = co_await CashRepository::linkDevice(context(), m_id);
  if (!self) co_return;
  if (reply) {
    m_linked = true;
    Q_EMIT changed();
    visitToast(context(), QStringLiteral("Drawer linked successfully"), QStringLiteral("Success!"), true);
    co_await loadDetails();
  } else if (!reply.failure().message.isEmpty()) {
    visitToast(context(), reply.failure().message, QStringLiteral("Could not link drawer"), false);
  } else {
    visitToast(context(), QStringLiteral("Failed to link drawer"), QStringLiteral("Error Occured!"), false);
  }
  if (self) Q_EMIT self->requestFinished();
}

QCoro::Task<void> SafeDrawerState::moveCash(CashMove move) {
  QPointer<SafeDrawerState> self(this);
  QPointer<CashController> cash = m_cash;
  const QString action = move.transferMode    ? QStringLiteral("cash transfer")
                         : move.addRemoveMode ? (move.removeMode ? QStringLiteral("cash remove") : QStringLiteral("cash add"))
                                              : QStringLiteral("cash skim");
  const QString past = move.transferMode    ? QStringLiteral("transferred")
                       : move.addRemoveMode ? (move.removeMode ? QStringLiteral("removed") : QStringLiteral("added"))
                                            : QStringLiteral("skimmed");
  QString amount;
  CashCountRow skimRow;
  sale::DenominationCounts counts{};
  try {
    if (!cash) throw std::runtime_error("no cash controller");
    if (!move.amountInput) {
      // A skim: the cash row and its one amount line.
      const std::optional<QString> cashId = cash->cashModeId();
      const std::optional<DrawerAmount> row = cashId ? cash->countRow(*cashId) : std::nullopt;
      if (row) {
        amount = row->amount;
        skimRow = row->toCashCountRow();
        checkCashAmountLines({skimRow});
      }
    } else {
      amount = *move.amountInput;
      const std::optional<sale::DenominationCounts> whole = cash->wholeCounts();
      if (!whole) throw std::invalid_argument("Invalid count");
      counts = *whole;
    }
  } catch (const std::exception &e) {
    qCWarning(lcSafeVisit) << "the cash amounts cannot be sent:" << e.what();
    visitBack();
    if (cash) cash->resetCashInputs();
    visitToast(context(), QStringLiteral("Failed to perform ") + action, QStringLiteral("Error Occured!"), false);
    co_return;
  }
  if (amount.isEmpty()) {
    visitBack();
    cash->resetCashInputs();
    visitToast(context(), QStringLiteral("Please enter cash amount!"), QStringLiteral("Error!"), false);
    co_return;
  }
  // Moving $0.00 moves nothing: the dialog stays open with its counts so the cashier can count.
  if (sale::parseAmount(amount).value_or(0) <= 0) {
    visitToast(context(), QStringLiteral("Please enter cash amount!"),
               QStringLiteral("Nothing to ") + action.section(QLatin1Char(' '), 1), false);
    co_return;
  }
  if (move.transferMode && move.drawerId.isEmpty()) {
    visitBack();
    cash->resetCashInputs();
    visitToast(context(), QStringLiteral("Please select a drawer!"), QStringLiteral("Error!"), false);
    co_return;
  }
  if (busy()) co_return;
  busy = true;
  QObject *ctx = context();
  const CashMoveKey key{m_id,
                        move.transferMode    ? QStringLiteral("Cash Transfer")
                        : move.addRemoveMode ? (move.removeMode ? QStringLiteral("Cash Remove") : QStringLiteral("Cash Add"))
                                             : QStringLiteral("Cash Skim"),
                        sale::parseAmount(amount).value_or(0)};
  const std::function<QCoro::Task<Reply<Accepted>>()> send = [ctx, move, amount, skimRow, counts]() {
    return CashRepository::moveCash(ctx, move, amount, skimRow, counts);
  };
  QCoro::Task<MoveSent> sending = sendCashMove(ctx, key, send);
  const MoveSent sent = co_await std::move(sending);
  const Reply<Accepted> &reply = sent.reply;
  visitBack();
  if (cash) cash->resetCashInputs();
  if (reply || reply.failure().answered()) {
    if (reply) {
      visitToast(nullptr, !sent.told.isEmpty() ? sent.told : QStringLiteral("Cash ") + past + QStringLiteral(" successfully"),
                 QStringLiteral("Success!"), true);
      if (self) co_await self->loadDetails();
    } else {
      visitToast(nullptr, reply.failure().message, QStringLiteral("Could not perform ") + action, false);
    }
    if (cash) startTask(cash->openCashDrawer(nullptr), "drawer kick");
  } else if (!sent.told.isEmpty()) {
    visitToast(nullptr, sent.told, sent.title.isEmpty() ? notConfirmedTitle() : sent.title, false);
  } else {
    visitToast(nullptr, QStringLiteral("Failed to perform ") + action, QStringLiteral("Error Occured!"), false);
  }
  if (self) {
    self->busy = false;
    Q_EMIT self->requestFinished();
  }
}

QCoro::Task<void> SafeDrawerState::submitAudit() {
  if (busy()) co_return;
  busy = true;
  QPointer<SafeDrawerState> self(this);
  QPointer<CashController> cash = m_cash;
  const QString kind = m_isSafe ? QStringLiteral("Safe") : QStringLiteral("Drawer");
  QObject *ctx = context();
  const QString id = m_id;
  const CashMoveKey move{id, QStringLiteral("Cash Audit"), cash ? countedCents(cash->countRows()) : 0};
  const std::function<QCoro::Task<Reply<Accepted>>()> send = [cash, ctx, id]() -> QCoro::Task<Reply<Accepted>> {
    if (!cash) return noReplyTask();
    return CashRepository::audit(ctx, CashController::toCountRows(cash->countRows()), id);
  };
  QCoro::Task<MoveSent> sending = sendCashMove(ctx, move, send);
  const MoveSent sent = co_await std::move(sending);
  const Reply<Accepted> &reply = sent.reply;
  visitBack();
  if (cash) cash->resetCashInputs();
  if (reply || reply.failure().answered()) {
    if (reply) {
      visitToast(nullptr, !sent.told.isEmpty() ? sent.told : kind + QStringLiteral(" Cash audit created successfully"),
                 QStringLiteral("Success!"), true);
      if (self) co_await self->loadDetails();
    } else {
      visitToast(nullptr, reply.failure().message, QStringLiteral("Could not create audit"), false);
    }
  } else if (!sent.told.isEmpty()) {
    visitToast(nullptr, sent.told, sent.title.isEmpty() ? notConfirmedTitle() : sent.title, false);
  } else {
    visitToast(nullptr, QStringLiteral("Failed to create audit"), QStringLiteral("Error Occured!"), false);
  }
  if (self) {
    self->busy = false;
    Q_EMIT self->requestFinished();
  }
}

void SafeDrawerState::printAfterSignOut() {
  if (!m_cash) return;
  m_cash->isSafeDimmed = true;
  m_cash->drawerSelectPending = false;
  if (!m_cash->myDrawers().isEmpty())
    m_cash->myDrawers.update([](QList<DrawerModelData> &list) { list.first().buttonName = QStringLiteral("Close"); });
  if (m_home) m_home->pageIndex = 2;
  if (Navigator *nav = Navigator::instance()) nav->replaceAll(QStringLiteral("/home"));
}
